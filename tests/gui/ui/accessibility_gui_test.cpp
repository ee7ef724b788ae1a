// The kit's painted controls as a screen reader sees them: role, name, states and the actions it can run.

#include "core/ui/accessibility/dialog_title.h"
#include "core/ui/note_menu.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_badge.h"
#include "core/ui/v_button.h"
#include "core/ui/v_confirm.h"
#include "core/ui/v_dialog.h"
#include "core/ui/v_icon_button.h"
#include "core/ui/v_segmented.h"
#include "core/ui/v_toast.h"
#include "core/ui/v_toggle.h"
#include "kit_gui_fixture.h"

#include <QAccessible>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

namespace velmo {
namespace {

using testing::KitGuiTest;

// Qt owns the returned interface and keeps it while the object lives, so callers may hold the
// reference but must not delete it or use it once the control is gone. A missing interface throws,
// which fails the test at this point instead of letting a null pointer reach the checks.
QAccessibleInterface& accessible(QObject* object) {
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(object);
  if (element == nullptr) throw std::runtime_error("no accessible interface");
  return *element;
}

QString name(QAccessibleInterface& element) {
  return element.text(QAccessible::Name);
}

// Runs an action by name, as assistive technology would, after checking that the element offers
// it. ASSERT leaves only this helper, not the calling test, so the caller's next checks still run
// and show the effect that is absent.
void act(QAccessibleInterface& element, const QString& action) {
  ASSERT_NE(element.actionInterface(), nullptr);
  ASSERT_TRUE(element.actionInterface()->actionNames().contains(action)) << qPrintable(name(element));
  element.actionInterface()->doAction(action);
}

struct ControlCase {
  const char* name;
  // Builds the control as a child of host, which then owns it. The callbacks keep a reference to
  // taps, so it has to be the test's own counter, not a temporary.
  std::function<QWidget*(QWidget* host, int& taps)> make;
  QAccessible::Role role;
  QString accessibleName;
  bool disabled;
  bool busy;
  // Empty for a control that can't be checked; otherwise the control must be checkable and in this
  // state.
  std::optional<bool> checked;
};

class ControlAccessibilityTest : public KitGuiTest, public ::testing::WithParamInterface<ControlCase> {};

// Compares what the control reports with the case, then runs its main action once through the
// accessibility interface, with no mouse or key event. The state is a snapshot read before that
// action, so it describes the control as built.
TEST_P(ControlAccessibilityTest, ReportsRoleNameAndStatesAndRunsOnPress) {
  const ControlCase& c = GetParam();
  QWidget host;
  int taps = 0;
  QWidget* control = c.make(&host, taps);
  host.show();
  QAccessibleInterface& element = accessible(control);
  EXPECT_EQ(element.role(), c.role);
  EXPECT_EQ(name(element), c.accessibleName);
  const QAccessible::State state = element.state();
  EXPECT_EQ(bool(state.disabled), c.disabled);
  EXPECT_EQ(bool(state.busy), c.busy);
  EXPECT_EQ(bool(state.checkable), c.checked.has_value());
  if (c.checked) {
    EXPECT_EQ(bool(state.checked), *c.checked);
  }
  if (c.disabled) {
    EXPECT_TRUE(element.actionInterface()->actionNames().isEmpty()) << "a disabled control offers no action";
    return;
  }
  // The action follows from checked: a control with a checked state must offer toggle, the others
  // press. The count has to be exactly 1, so an action that runs twice fails too.
  act(element, c.checked ? QAccessibleActionInterface::toggleAction() : QAccessibleActionInterface::pressAction());
  EXPECT_EQ(taps, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Kit, ControlAccessibilityTest,
    ::testing::Values(ControlCase{"Button",
                                  [](QWidget* host, int& taps) {
                                    return new VButton(
                                        QStringLiteral("Save"), [&taps] { ++taps; }, VButtonKind::primary, host);
                                  },
                                  QAccessible::Button, QStringLiteral("Save"), false, false, std::nullopt},
                      ControlCase{"ButtonWithoutAction",
                                  [](QWidget* host, int&) {
                                    // An empty callback is what makes this button disabled;
                                    // nothing else is set on it.
                                    return new VButton(QStringLiteral("Save"), {}, VButtonKind::glass, host);
                                  },
                                  QAccessible::Button, QStringLiteral("Save"), true, false, std::nullopt},
                      ControlCase{"LoadingButton",
                                  [](QWidget* host, int& taps) {
                                    auto* button = new VButton(
                                        QStringLiteral("Export"), [&taps] { ++taps; }, VButtonKind::glass, host);
                                    // Loading outweighs the callback: the button has an action,
                                    // yet is expected to be both disabled and busy.
                                    button->setLoading(true);
                                    return button;
                                  },
                                  QAccessible::Button, QStringLiteral("Export"), true, true, std::nullopt},
                      ControlCase{"IconButtonNamedByItsTooltip",
                                  [](QWidget* host, int& taps) {
                                    return new VIconButton(
                                        icons::kSettings, QStringLiteral("Settings"), [&taps] { ++taps; }, 34, host);
                                  },
                                  QAccessible::Button, QStringLiteral("Settings"), false, false, std::nullopt},
                      ControlCase{"IconToggle",
                                  [](QWidget* host, int& taps) {
                                    auto* bold = new VIconButton(
                                        icons::kSettings, QStringLiteral("Bold"), [&taps] { ++taps; }, 30, host);
                                    // setSelected is what turns a plain icon button into a
                                    // checkable one. The settings button above never calls it and
                                    // must not be checkable. The role stays Button in both cases.
                                    bold->setSelected(true);
                                    return bold;
                                  },
                                  QAccessible::Button, QStringLiteral("Bold"), false, false, true},
                      ControlCase{"Switch",
                                  [](QWidget* host, int& taps) {
                                    // Starts on, so a toggle has to report false and add 1.
                                    // Reporting true would add 100 and break the shared check for
                                    // exactly one tap.
                                    auto* toggle = new VToggle(
                                        true, [&taps](bool on) { taps += on ? 100 : 1; }, host);
                                    toggle->setAccessibleName(QStringLiteral("Task reminders"));
                                    return toggle;
                                  },
                                  QAccessible::CheckBox, QStringLiteral("Task reminders"), false, false, true}));

// Goes through the same choice twice, first by the accessible press action and then from the
// keyboard. The callback only records the value and never sets it on the control, so ru stays the
// selected segment.
TEST_F(KitGuiTest, SegmentsAreRadioButtonsThatChooseTheirValue) {
  QWidget host;
  QString chosen;
  auto* segments = new VSegmented<QString>(
      {{QStringLiteral("ru"), QStringLiteral("Русский")}, {QStringLiteral("en"), QStringLiteral("English")}},
      QStringLiteral("ru"), [&](const QString& value) { chosen = value; }, &host);
  segments->setAccessibleName(QStringLiteral("Language"));
  host.show();
  host.activateWindow();
  // Keyboard focus needs an active window; without it the focusChild check below could not hold.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  QAccessibleInterface& group = accessible(segments);
  EXPECT_EQ(group.role(), QAccessible::Grouping);
  EXPECT_EQ(name(group), QStringLiteral("Language"));
  ASSERT_EQ(group.childCount(), 2);
  QAccessibleInterface* english = group.child(1);
  EXPECT_EQ(english->role(), QAccessible::RadioButton);
  EXPECT_EQ(name(*english), QStringLiteral("English"));
  EXPECT_TRUE(group.child(0)->state().checked);
  EXPECT_FALSE(english->state().checked);
  EXPECT_EQ(group.indexOfChild(english), 1);
  act(*english, QAccessibleActionInterface::pressAction());
  EXPECT_EQ(chosen, QStringLiteral("en"));

  // From the keyboard: Tab in, the arrow moves to the other segment, Space chooses it.
  chosen.clear();
  // chosen was emptied just before, so the en at the end can only come from Space, not from the
  // earlier press.
  segments->setFocus(Qt::TabFocusReason);
  QTest::keyClick(segments, Qt::Key_Right);
  EXPECT_EQ(segments->focusedSegment(), 1);
  EXPECT_EQ(group.focusChild(), english);
  EXPECT_TRUE(chosen.isEmpty()) << "an arrow moves, it does not choose";
  QTest::keyClick(segments, Qt::Key_Space);
  EXPECT_EQ(chosen, QStringLiteral("en"));
}

// The separator counts as a child, so the three entries have indexes 0 to 2 and the trash row is
// child 2, not 1.
TEST_F(KitGuiTest, MenuRowsAreItemsWithTheirShortcut) {
  QWidget host;
  host.show();
  auto* menu = new NoteMenu({{QStringLiteral("pin"), QStringLiteral("Pin"), icons::kSettings, false,
                              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
                             {QString(), QString(), Icon{}},
                             {QStringLiteral("trash"), QStringLiteral("Move to trash"), icons::kSettings, true}},
                            &host);
  QString chosen;
  QObject::connect(menu, &NoteMenu::chosen, [&](const QString& value) { chosen = value; });
  // Returns while the menu is still open, which lets the checks below look at the open menu.
  menu->popupAt(host.mapToGlobal(QPoint(300, 0)));
  QAccessibleInterface& element = accessible(menu);
  EXPECT_EQ(element.role(), QAccessible::PopupMenu);
  ASSERT_EQ(element.childCount(), 3);
  QAccessibleInterface* pin = element.child(0);
  EXPECT_EQ(pin->role(), QAccessible::MenuItem);
  EXPECT_EQ(name(*pin), QStringLiteral("Pin"));
  // The shortcut is compared in the platform's native notation, which differs between systems, so
  // a fixed string would not do.
  EXPECT_EQ(pin->text(QAccessible::Accelerator),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P).toString(QKeySequence::NativeText));
  EXPECT_EQ(element.child(1)->role(), QAccessible::Separator);
  EXPECT_EQ(element.focusChild(), pin) << "the menu opens on its first row";
  act(*element.child(2), QAccessibleActionInterface::pressAction());
  EXPECT_EQ(chosen, QStringLiteral("trash"));
}

TEST_F(KitGuiTest, BadgesAndToastsReadTheirText) {
  QWidget window;
  window.resize(600, 400);
  auto* badge = new VBadge(QStringLiteral("3"), VBadgeTone::wine, {}, &window);
  window.show();
  EXPECT_EQ(accessible(badge).role(), QAccessible::StaticText);
  // The label changes after the interface was first queried, so a name cached at that time would
  // still read 3.
  badge->setLabel(QStringLiteral("4"));
  EXPECT_EQ(name(accessible(badge)), QStringLiteral("4"));

  showVToast(&window, QStringLiteral("Could not remove the device."), true);
  auto* toast = window.findChild<VToast*>();
  ASSERT_NE(toast, nullptr);
  QAccessibleInterface& alert = accessible(toast);
  EXPECT_EQ(alert.role(), QAccessible::AlertMessage);
  EXPECT_EQ(name(alert), QStringLiteral("Could not remove the device."));
  EXPECT_FALSE(alert.text(QAccessible::Description).isEmpty()) << "an error toast says it is an error";
}

TEST_F(KitGuiTest, AToastsActionIsANamedButtonInsideTheAlertThatTheScreenReaderCanPress) {
  QWidget window;
  window.resize(600, 400);
  window.show();
  int ran = 0;
  VToast* toast =
      showVToast(&window, QStringLiteral("Tag renamed"), VToastAction{QStringLiteral("Undo"), [&] { ++ran; }});
  ASSERT_NE(toast, nullptr);
  QAccessibleInterface& alert = accessible(toast);
  QAccessibleInterface* undo = nullptr;
  for (int i = 0; i < alert.childCount(); ++i)
    if (alert.child(i)->role() == QAccessible::Button) undo = alert.child(i);
  ASSERT_NE(undo, nullptr) << "the button is a child of the alert";
  EXPECT_EQ(name(*undo), QStringLiteral("Undo"));
  act(*undo, QAccessibleActionInterface::pressAction());
  EXPECT_EQ(ran, 1);
}

TEST_F(KitGuiTest, ADialogIsAnnouncedByItsTitle) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  // The coroutine runs up to the open dialog before the call returns, so the overlay can be looked
  // up on the next line. Of the three texts the last, "Empty the trash?", must be the name, not
  // the similar "Empty trash".
  QCoro::Task<bool> confirm = showVConfirm(&window, QStringLiteral("Empty trash"), QStringLiteral("Gone for good."),
                                           QStringLiteral("Empty the trash?"));
  auto* overlay = window.findChild<VDialogOverlay*>();
  ASSERT_NE(overlay, nullptr);
  QAccessibleInterface& dialog = accessible(overlay);
  EXPECT_EQ(dialog.role(), QAccessible::Dialog);
  EXPECT_EQ(name(dialog), QStringLiteral("Empty the trash?"));
  EXPECT_TRUE(dialog.state().modal);
  // Dismissing ends the dialog, and the wait lets the coroutine finish before the test's window is
  // destroyed.
  overlay->dismiss();
  EXPECT_TRUE(waitUntil([&] { return confirm.isReady(); }));
}

} // namespace
} // namespace velmo
