/*
 * Opens dialogs and toasts over a shown window and closes them in different ways, checking what
 * the waiting code gets and what stays on screen. A dialog is a coroutine: the helpers start it,
 * it runs until the overlay is up, and the result lands in an optional owned by the test once the
 * dialog has closed. That result arrives through the event loop, so the tests wait for it after
 * closing the dialog. Showing a toast returns at once; a timer ends it, and a new toast replaces
 * the one before.
 */
#include "core/ui/v_button.h"
#include "core/ui/v_confirm.h"
#include "core/ui/v_dialog.h"
#include "core/ui/v_toast.h"
#include "kit_gui_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <optional>

namespace velmo {
namespace {

using testing::KitGuiTest;

// Screens await the dialog functions directly on their temporaries; the tests do the same.
QCoro::Task<void> confirmInto(QWidget* window, std::optional<bool>& answer) {
  // answer stays empty while the dialog is open and is written through the reference afterwards,
  // so the caller's variable must outlive the coroutine.
  answer = co_await showVConfirm(window, QStringLiteral("Empty trash"), QStringLiteral("Gone for good."),
                                 QStringLiteral("Empty the trash?"));
}

// The two optionals tell three states apart: outer empty means still open, inner empty means
// closed without a value, and both set holds what the closer was given. options is taken by value
// because callers pass temporaries and the coroutine needs its own copy while it is suspended.
QCoro::Task<void> askName(QWidget* window, VDialogOptions options, std::optional<std::optional<QString>>& result) {
  result = co_await showVDialog<QString>(
      window,
      [](VDialogCloser<QString> close) {
        auto* content = new QWidget;
        // The button keeps its own copy of the closer, which it needs after this function has
        // returned.
        auto* done = new VButton(
            QStringLiteral("Done"), [close] { close(QStringLiteral("Travel")); }, VButtonKind::primary, content);
        done->setObjectName(QStringLiteral("done"));
        content->setMinimumSize(200, 60);
        return content;
      },
      options);
}

VDialogOverlay* overlayOf(QWidget& window) {
  return window.findChild<VDialogOverlay*>();
}

class DialogTest : public KitGuiTest {
protected:
  // The toast tests rely on this size: a width of 1280 gives a toast the full 520, and the height
  // fixes its bottom edge.
  void SetUp() override {
    window_.resize(1280, 820);
    window_.show();
  }
  QWidget window_;
};

enum class CloseBy { barrierTap, escape, cancel, confirm };

struct ConfirmCase {
  const char* name;
  CloseBy how;
  bool expected;
};

class ConfirmTest : public DialogTest, public ::testing::WithParamInterface<ConfirmCase> {};

// Closes the same dialog in four ways and expects true from one of them. The answer and the
// removal of the overlay are awaited separately, since the overlay may still be fading out after
// the dialog has been answered.
TEST_P(ConfirmTest, IsTrueOnlyForTheConfirmButton) {
  std::optional<bool> answer;
  QCoro::Task<void> running = confirmInto(&window_, answer);
  VDialogOverlay* overlay = overlayOf(window_);
  ASSERT_NE(overlay, nullptr);
  QPointer<VDialogOverlay> watch(overlay);
  switch (GetParam().how) {
  case CloseBy::barrierTap:
    // The point is in the window's corner, far from the centred panel, so the click lands on the
    // barrier.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
    break;
  case CloseBy::escape:
    // Escape goes to the focused widget, as from a real keyboard, and has to travel up to the
    // overlay from there.
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : overlay, Qt::Key_Escape);
    break;
  case CloseBy::cancel:
    QTest::mouseClick(overlay->findChild<VButton*>(QStringLiteral("confirm-cancel")), Qt::LeftButton);
    break;
  case CloseBy::confirm:
    QTest::mouseClick(overlay->findChild<VButton*>(QStringLiteral("confirm-ok")), Qt::LeftButton);
    break;
  }
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, GetParam().expected);
  EXPECT_TRUE(waitUntil([&] { return watch.isNull(); })) << "the overlay removes itself after fading out";
}

INSTANTIATE_TEST_SUITE_P(Ways, ConfirmTest,
                         ::testing::Values(ConfirmCase{"barrierTap", CloseBy::barrierTap, false},
                                           ConfirmCase{"escape", CloseBy::escape, false},
                                           ConfirmCase{"cancel", CloseBy::cancel, false},
                                           ConfirmCase{"confirm", CloseBy::confirm, true}),
                         [](const ::testing::TestParamInfo<ConfirmCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(DialogTest, TapInsideThePanelDoesNotDismiss) {
  std::optional<bool> answer;
  QCoro::Task<void> running = confirmInto(&window_, answer);
  VDialogOverlay* overlay = overlayOf(window_);
  ASSERT_NE(overlay, nullptr);
  const QRect panel = overlay->panelGeometry();
  QTest::mouseClick(overlay, Qt::LeftButton, {}, panel.topLeft() + QPoint(30, 8));
  // Nothing should happen, so there is no condition to wait for; 30 ms gives a wrong dismissal
  // time to show up.
  QTest::qWait(30);
  EXPECT_FALSE(answer.has_value());
  overlay->dismiss();
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
}

TEST_F(DialogTest, WindowShortcutsDoNotActBehindTheDialog) {
  int fired = 0;
  auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+N")), &window_);
  QObject::connect(shortcut, &QShortcut::activated, [&] { ++fired; });
  QApplication::setActiveWindow(&window_);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  window_.setFocus();
  // Proves first that the shortcut fires at all. Otherwise the unchanged count under the dialog
  // would prove nothing.
  QTest::keyClick(&window_, Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(fired, 1) << "the shortcut works while no dialog is up";

  std::optional<bool> answer;
  QCoro::Task<void> running = confirmInto(&window_, answer);
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(fired, 1);
  overlayOf(window_)->dismiss();
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
}

TEST_F(DialogTest, TabStaysInsideTheDialog) {
  // A focusable field in the window, so that Tab would have somewhere to go if it could leave the
  // dialog.
  auto* behind = new QLineEdit(&window_);
  behind->show();
  QApplication::setActiveWindow(&window_);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  std::optional<bool> answer;
  QCoro::Task<void> running = confirmInto(&window_, answer);
  VDialogOverlay* overlay = overlayOf(window_);
  ASSERT_NE(overlay, nullptr);
  QList<QWidget*> visited;
  for (int i = 0; i < 4; ++i) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(overlay->isAncestorOf(focus)) << i;
    visited << focus;
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  EXPECT_EQ(visited[0], visited[2]) << "two buttons, so the third stop is the first again";
  EXPECT_NE(visited[0], visited[1]);
  overlay->dismiss();
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
}

TEST_F(DialogTest, NonDismissibleDialogClosesOnlyFromItsContent) {
  std::optional<std::optional<QString>> result;
  QCoro::Task<void> running = askName(&window_, VDialogOptions{false, 420}, result);
  VDialogOverlay* overlay = overlayOf(window_);
  ASSERT_NE(overlay, nullptr);
  QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::keyClick(overlay, Qt::Key_Escape);
  QTest::qWait(30);
  EXPECT_FALSE(result.has_value());
  QTest::mouseClick(overlay->findChild<VButton*>(QStringLiteral("done")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, std::optional<QString>(QStringLiteral("Travel")));
}

TEST_F(DialogTest, DismissedDialogCompletesWithoutAValue) {
  std::optional<std::optional<QString>> result;
  QCoro::Task<void> running = askName(&window_, VDialogOptions{}, result);
  // Default options allow Escape. The outer optional must be set and the inner empty, so waiting
  // code resumes even without a value.
  QTest::keyClick(overlayOf(window_), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_FALSE(result->has_value());
}

TEST_F(DialogTest, ClosingTheWindowCompletesAnOpenDialog) {
  // On the heap, so that the window can be destroyed while the dialog in it is open. The coroutine
  // must still resume and give an empty value, or its caller would wait for ever.
  auto window = std::make_unique<QWidget>();
  window->resize(600, 400);
  window->show();
  std::optional<std::optional<QString>> result;
  QCoro::Task<void> running = askName(window.get(), VDialogOptions{}, result);
  window.reset();
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_FALSE(result->has_value());
}

struct SizeCase {
  const char* name;
  QSize window;
  int width;
  int contentHeight;
  int expectedWidth;
  bool capped;
};

class DialogSizeTest : public KitGuiTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(DialogSizeTest, KeepsMarginsAndTheHeightCap) {
  const SizeCase& c = GetParam();
  QWidget window;
  window.resize(c.window);
  window.show();
  QCoro::Task<std::optional<int>> running = showVDialog<int>(
      &window,
      [&](VDialogCloser<int>) {
        auto* content = new QWidget;
        content->setFixedHeight(c.contentHeight);
        return content;
      },
      VDialogOptions{true, c.width});
  VDialogOverlay* overlay = overlayOf(window);
  ASSERT_NE(overlay, nullptr);
  const QRect panel = overlay->panelGeometry();
  EXPECT_EQ(panel.width(), c.expectedWidth);
  EXPECT_EQ(panel.center().x(), window.rect().center().x());
  if (c.capped) {
    // For a window 820 high the limit is 721.6, cut to 721 by the cast.
    EXPECT_EQ(panel.height(), static_cast<int>(c.window.height() * 0.88));
  } else {
    EXPECT_EQ(panel.height(), c.contentHeight + 2 * VDialogOverlay::kPadding);
  }
  overlay->dismiss();
  waitUntil([&] { return running.isReady(); });
}

// In the narrow window the wanted 560 does not fit and the panel gets 348, which is 32 less than
// the window's 380. In the tall case 3000 px of content exceeds the height limit.
INSTANTIATE_TEST_SUITE_P(Windows, DialogSizeTest,
                         ::testing::Values(SizeCase{"wide", {1280, 820}, 560, 200, 560, false},
                                           SizeCase{"narrow", {380, 700}, 560, 200, 348, false},
                                           SizeCase{"given480", {1280, 820}, 480, 100, 480, false},
                                           SizeCase{"tall", {1280, 820}, 560, 3000, 560, true}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST_F(DialogTest, ButtonsAtTheContentsEdgeHaveThePaddingAroundThemForTheirGlow) {
  // Both are filled by the builder, which runs during the showVDialog call, so they are set when
  // the checks below use them.
  VButton* button = nullptr;
  QScrollArea* inner = nullptr;
  QCoro::Task<std::optional<int>> running = showVDialog<int>(&window_, [&](VDialogCloser<int>) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    inner = new QScrollArea(content);
    inner->setFixedHeight(60);
    column->addWidget(inner);
    button = new VButton(
        QStringLiteral("Done"), [] {}, VButtonKind::primary, content);
    column->addWidget(button, 0, Qt::AlignRight);
    return content;
  });
  VDialogOverlay* overlay = overlayOf(window_);
  ASSERT_NE(overlay, nullptr);
  waitUntil([] { return false; }, 50);
  // The glow is painted in the button's parent: the padding has to be part of it, or the glow is cut at the button.
  const QRect around = button->parentWidget()->rect();
  const QRect shown = button->geometry();
  // The button is aligned right and comes last in the column, so its right and bottom sides touch
  // the edge of the content; the padding measured here lies beyond it.
  EXPECT_GE(around.right() - shown.right(), VDialogOverlay::kPadding);
  EXPECT_GE(around.bottom() - shown.bottom(), VDialogOverlay::kPadding);
  EXPECT_EQ(overlay->panelGeometry().height(), inner->height() + button->height() + 2 * VDialogOverlay::kPadding);
  // The dialog's own scroll bar keeps clear of the corners; scroll areas in the content keep the theme's bar.
  EXPECT_EQ(inner->verticalScrollBar()->sizeHint().width(), 6);
  overlay->dismiss();
  waitUntil([&] { return running.isReady(); });
}

TEST_F(DialogTest, PanelFollowsContentThatGrows) {
  QWidget* extra = nullptr;
  int spacing = 0;
  QCoro::Task<std::optional<int>> running = showVDialog<int>(&window_, [&](VDialogCloser<int>) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // The spacing comes from the style, so it is read rather than assumed. It counts only once
    // both widgets are visible, which is why it is missing from the first height and present in
    // the last.
    spacing = column->spacing();
    auto* first = new QWidget;
    first->setFixedHeight(100);
    column->addWidget(first);
    extra = new QWidget;
    extra->setFixedHeight(150);
    extra->hide();
    column->addWidget(extra);
    return content;
  });
  VDialogOverlay* overlay = overlayOf(window_);
  ASSERT_NE(overlay, nullptr);
  const int before = overlay->panelGeometry().height();
  EXPECT_EQ(before, 100 + 2 * VDialogOverlay::kPadding);
  extra->show();
  EXPECT_TRUE(waitUntil([&] { return overlay->panelGeometry().height() > before; }));
  EXPECT_EQ(overlay->panelGeometry().height(), before + 150 + spacing);
  overlay->dismiss();
  waitUntil([&] { return running.isReady(); });
}

// A replaced toast can remain a child of the window for a while after it is hidden, so counting
// children would give too many.
QList<VToast*> visibleToasts(QWidget& window) {
  QList<VToast*> shown;
  for (VToast* toast : window.findChildren<VToast*>()) {
    if (toast->isVisible()) {
      shown << toast;
    }
  }
  return shown;
}

TEST_F(DialogTest, TwoToastsInARowLeaveOnlyTheSecond) {
  showVToast(&window_, QStringLiteral("first"));
  showVToast(&window_, QStringLiteral("second"), true);
  // Checked with no wait in between: the first toast must be out of sight as soon as the second is
  // shown, and its deletion may come later.
  const QList<VToast*> shown = visibleToasts(window_);
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown.first()->message(), QStringLiteral("second"));
  EXPECT_TRUE(shown.first()->isError());
  EXPECT_TRUE(waitUntil([&] { return window_.findChildren<VToast*>().size() == 1; }));
}

TEST_F(DialogTest, ToastLifetimesAreThreeAndSixSeconds) {
  for (const bool error : {false, true}) {
    showVToast(&window_, QStringLiteral("message"), error);
    const QList<VToast*> shown = visibleToasts(window_);
    ASSERT_EQ(shown.size(), 1);
    // Reading the timer's interval checks the lifetime without waiting for seconds. The second
    // round also replaces the first toast, so one visible toast is found again.
    auto* lifetime = shown.first()->findChild<QTimer*>(QStringLiteral("toast-lifetime"));
    ASSERT_NE(lifetime, nullptr);
    EXPECT_TRUE(lifetime->isActive());
    EXPECT_EQ(lifetime->interval(), error ? 6000 : 3000);
  }
}

TEST_F(DialogTest, ToastsLeaveByThemselvesAfterTheirLifetime) {
  // The error's lifetime is far longer than a success's lifetime and fade together, so that a busy machine cannot
  // make it look gone too early.
  const VToastTiming quick{60, 2000};
  // 60 ms of lifetime, the fade and 100 ms to spare: after this time a success toast would be
  // gone, while the error has 2000 ms.
  const int successGoneMs = quick.successMs + VToast::kFadeMs + 100;
  showVToast(&window_, QStringLiteral("saved"), false, quick);
  EXPECT_TRUE(waitUntil([&] { return window_.findChildren<VToast*>().isEmpty(); }, 3000));

  showVToast(&window_, QStringLiteral("failed"), true, quick);
  QTest::qWait(successGoneMs);
  EXPECT_EQ(visibleToasts(window_).size(), 1) << "an error stays longer than a success";
  EXPECT_TRUE(waitUntil([&] { return window_.findChildren<VToast*>().isEmpty(); }, 6000));
}

TEST_F(DialogTest, AnActionToastStaysWhileThePointerOrTheFocusIsOnItAndItsActionRunsOnce) {
  auto* field = new QLineEdit(&window_);
  auto* nextField = new QLineEdit(&window_); // where Tab would go without the toast
  field->show();
  nextField->show();
  field->setFocus();
  ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
  int ran = 0;
  QPointer<VToast> toast =
      showVToast(&window_, QStringLiteral("Tag deleted"), VToastAction{QStringLiteral("Undo"), [&] { ++ran; }});
  ASSERT_NE(toast, nullptr);
  VButton* button = toast->actionButton();
  ASSERT_NE(button, nullptr);
  EXPECT_GE(toast->geometry().left(), 0);
  EXPECT_TRUE(toast->rect().contains(button->geometry())) << "the button sits inside the toast";
  auto* lifetime = toast->findChild<QTimer*>(QStringLiteral("toast-lifetime"));
  ASSERT_NE(lifetime, nullptr);
  EXPECT_EQ(lifetime->interval(), VToastTiming{}.actionMs);

  // The pointer holds it, through the move onto the button, and leaving lets it run out again.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(toast, &enter);
  EXPECT_FALSE(lifetime->isActive());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(toast, &leave);
  EXPECT_TRUE(lifetime->isActive());

  // One Tab from where the focus was reaches the button, and the focus there holds the toast too.
  QTest::keyClick(field, Qt::Key_Tab);
  ASSERT_TRUE(waitUntil([&] { return button->hasFocus(); }));
  EXPECT_TRUE(waitUntil([&] { return !lifetime->isActive(); }));
  QTest::keyClick(button, Qt::Key_Return);
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(toast->offersAction()) << "it goes once chosen";
  // A second run must be refused: runAction returns false and the count stays at 1, even though
  // the toast object still exists.
  EXPECT_FALSE(toast->runAction());
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(field->hasFocus()) << "the focus goes back where it came from";
  EXPECT_TRUE(waitUntil([&] { return toast.isNull(); }));
}

TEST_F(DialogTest, AnActionToastThatRanOutOrWasReplacedNoLongerOffersItsAction) {
  QTest::mouseMove(&window_, QPoint(5, 5)); // the pointer away from where the toast comes, or it would hold it
  int ran = 0;
  const VToastTiming quick{.actionMs = 50};
  QPointer<VToast> toast =
      showVToast(&window_, QStringLiteral("first"), VToastAction{QStringLiteral("Undo"), [&] { ++ran; }}, quick);
  // The offer ends when the fade begins, not when the toast is deleted, so toast can still be used
  // on the next line.
  EXPECT_TRUE(waitUntil([&] { return !toast->offersAction(); }));
  EXPECT_FALSE(toast->runAction()) << "fading out";
  EXPECT_TRUE(waitUntil([&] { return toast.isNull(); }));

  // This one has the normal lifetime, so it can lose its action only by being replaced.
  toast = showVToast(&window_, QStringLiteral("second"), VToastAction{QStringLiteral("Undo"), [&] { ++ran; }});
  showVToast(&window_, QStringLiteral("third"));
  EXPECT_FALSE(toast->offersAction()) << "replaced";
  EXPECT_FALSE(toast->runAction());
  EXPECT_EQ(ran, 0);
}

TEST_F(DialogTest, ToastWidthIsClampedAndNoContextDoesNothing) {
  // The width is the window's less 24, kept between 200 and 520: 400 gives 376, 224 and 544 just
  // reach the two limits, 150 would give 126 and is raised, 1280 would give 1256 and is cut.
  const std::pair<int, int> widths[] = {{150, 200}, {224, 200}, {400, 376}, {544, 520}, {1280, 520}};
  for (const auto& [windowWidth, expected] : widths) {
    EXPECT_EQ(VToast::widthFor(windowWidth), expected) << windowWidth;
  }
  showVToast(nullptr, QStringLiteral("nowhere"));
  showVToast(&window_, QStringLiteral("placed"));
  const QList<VToast*> shown = visibleToasts(window_);
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown.first()->width(), 520);
  // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence the
  // extra 1.
  EXPECT_EQ(shown.first()->geometry().bottom(), window_.height() - VToast::kBottomMargin - 1);
}

} // namespace
} // namespace velmo
