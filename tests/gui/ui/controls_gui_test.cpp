/*
 * Drives the kit's controls as real widgets: they get clicks, keys, focus and resizes, and are
 * then checked through callbacks, geometry, fonts or grabbed pixels. Buttons, segments and
 * switches report to a counter or variable local to the test, and segments and switches keep their
 * old value until the test sets a new one. Showing, resizing and changing the text size take
 * effect partly through the event loop, so many checks follow a wait or processEvents. The text
 * size is one setting shared through AppSettings, and the test that changes it puts it back to
 * 100.
 */
#include "core/settings/app_settings.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/kit_paint.h"
#include "core/ui/row_in_sight.h"
#include "core/ui/shadow_layer.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_empty_state.h"
#include "core/ui/v_icon_button.h"
#include "core/ui/v_notice.h"
#include "core/ui/v_segmented.h"
#include "core/ui/v_toggle.h"
#include "kit_gui_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <optional>

namespace velmo {
namespace {

using testing::KitGuiTest;

class ControlsTest : public KitGuiTest {};

struct TapCase {
  const char* name;
  bool hasAction;
  bool loading;
  bool runs;
};

class ButtonTapTest : public KitGuiTest, public ::testing::WithParamInterface<TapCase> {};

// Tries the button once by mouse and once with Space. An active button must count both, giving 2;
// a count of 1 would mean that one way of pressing it is broken.
TEST_P(ButtonTapTest, RunsTheActionOnlyWhenEnabled) {
  const TapCase& c = GetParam();
  QWidget host;
  int taps = 0;
  auto* button = new VButton(QStringLiteral("Save"),
                             c.hasAction ? std::function<void()>([&] { ++taps; }) : std::function<void()>(),
                             VButtonKind::primary, &host);
  button->setLoading(c.loading);
  host.show();
  QTest::mouseClick(button, Qt::LeftButton);
  button->setFocus();
  QTest::keyClick(button, Qt::Key_Space);
  EXPECT_EQ(taps, c.runs ? 2 : 0);
  EXPECT_EQ(button->isActive(), c.runs);
  EXPECT_EQ(button->cursor().shape(), c.runs ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

INSTANTIATE_TEST_SUITE_P(States, ButtonTapTest,
                         ::testing::Values(TapCase{"enabled", true, false, true}, TapCase{"loading", true, true, false},
                                           TapCase{"withoutAction", false, false, false},
                                           TapCase{"loadingWithoutAction", false, true, false}),
                         [](const ::testing::TestParamInfo<TapCase>& info) { return std::string(info.param.name); });

// Where a primary button's glow is painted when the button sits in a row just as tall as itself.
struct GlowCase {
  const char* name;
  bool paintedRow;   // the row draws a background of its own
  bool inScrollArea; // the row is the content of a scroll area
};

class GlowRoomTest : public KitGuiTest, public ::testing::WithParamInterface<GlowCase> {};

// Builds a row with no margins, so the glow has no room in it, and checks three things: how far
// the glow reaches, which widget holds it, and that it moves with the button. The expected parent
// depends on the case, because a parent clips its children and a painted background may cover what
// lies beneath it.
TEST_P(GlowRoomTest, TheGlowFindsRoomAroundATightRowWithoutLeavingWhatClipsOrCoversIt) {
  const GlowCase& c = GetParam();
  QWidget page;
  // A black page makes the red of the glow measurable in the grabbed image at the end.
  page.setAutoFillBackground(true);
  QPalette dark = page.palette();
  dark.setColor(QPalette::Window, Qt::black);
  page.setPalette(dark);
  auto* column = new QVBoxLayout(&page);
  column->setContentsMargins(64, 64, 64, 64); // the whole glow fits in the page
  // Only there to be made taller later, from 10 to 30 px, which pushes the row down by 20.
  auto* spacer = new QWidget;
  spacer->setFixedHeight(10);
  column->addWidget(spacer);
  auto* row = new QWidget;
  row->setAutoFillBackground(c.paintedRow);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  auto* button = new VButton(
      QStringLiteral("Save password"), [] {}, VButtonKind::primary);
  rowLayout->addWidget(button);
  rowLayout->addStretch(1);
  QScrollArea* scroll = nullptr;
  if (c.inScrollArea) {
    scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(row);
    // setWidget turns this property on for its widget, so it has to be switched off after that
    // call.
    row->setAutoFillBackground(false); // transparent content, as the screens' scroll areas have
    column->addWidget(scroll);
  } else {
    column->addWidget(row);
  }
  column->addStretch(1);
  page.resize(440, 300);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

  const auto glows = page.findChildren<ShadowLayer*>();
  ASSERT_EQ(glows.size(), 1);
  const ShadowLayer* glow = glows.first();
  ASSERT_TRUE(glow->isVisible());
  // Button and glow can have different parents, so both are mapped to the page before their
  // rectangles are compared.
  const QRect shown(button->mapTo(&page, QPoint(0, 0)), button->size());
  QRect painted(glow->mapTo(&page, QPoint(0, 0)), glow->size());
  EXPECT_TRUE(painted.contains(shown.adjusted(-8, -8, 8, 8))) << "glow around the button";
  if (c.paintedRow) {
    EXPECT_EQ(glow->parentWidget(), row); // never beneath a background that would hide it
  } else if (c.inScrollArea) {
    EXPECT_EQ(glow->parentWidget(), scroll->viewport()); // the viewport clips it, as it does the button
  } else {
    // Nothing between the glow and the page cuts it off: its parent and every ancestor hold it whole.
    for (const QWidget* w = glow->parentWidget(); w != nullptr; w = w->parentWidget()) {
      EXPECT_TRUE(QRect(w->mapTo(&page, QPoint(0, 0)), w->size()).contains(painted)) << w->metaObject()->className();
    }
  }

  // It follows when the layout moves the row.
  spacer->setFixedHeight(30);
  waitUntil([&] { return button->mapTo(&page, QPoint(0, 0)).y() != shown.y(); });
  const QRect moved(button->mapTo(&page, QPoint(0, 0)), button->size());
  painted = QRect(glow->mapTo(&page, QPoint(0, 0)), glow->size());
  // Equal centres prove that the glow moved by the same distance as the button and is even on
  // opposite sides.
  EXPECT_EQ(painted.center(), moved.center());

  if (!c.paintedRow && !c.inScrollArea) {
    // The glow shows above the button, where the row ends.
    const QImage image = page.grab().toImage();
    // The row ends at the button's top edge, so a point 4 px above it lies on the black page, and
    // red over 20 there can only be glow.
    const QColor above = image.pixelColor(moved.center().x(), moved.top() - 4);
    EXPECT_GT(above.red(), 20) << above.name().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, GlowRoomTest,
                         ::testing::Values(GlowCase{"plainRow", false, false}, GlowCase{"paintedRow", true, false},
                                           GlowCase{"scrolledRow", false, true}),
                         [](const ::testing::TestParamInfo<GlowCase>& info) { return std::string(info.param.name); });

TEST_F(ControlsTest, EmptyStateShowsEveryLineOfItsSubtitleAtAnyWidth) {
  const QString subtitle = QStringLiteral("Type a task above and press Enter. You can set a due date, a time and a "
                                          "priority in the task card, and link the task to a note.");
  for (const int width : {360, 900}) {
    SCOPED_TRACE(width);
    VEmptyState state(icons::kTaskAlt, QStringLiteral("No tasks yet"), subtitle);
    state.resize(width, 600);
    state.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&state));
    // The condition never holds, so this is a plain 20 ms wait in which the layout can settle; its
    // result has no meaning.
    waitUntil([] { return false; }, 20);
    auto* label = state.findChild<QLabel*>(QStringLiteral("empty-subtitle"));
    ASSERT_NE(label, nullptr);
    // More than one and a half line heights means at least two lines: with lines of 20 px the text
    // must need more than 30.
    EXPECT_GT(label->heightForWidth(label->width()), label->fontMetrics().height() * 3 / 2) << "wraps";
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
  }
}

TEST_F(ControlsTest, ButtonHoverOnlyCountsWhileEnabled) {
  QWidget host;
  auto* disabled = new VButton(QStringLiteral("Save"), {}, VButtonKind::glass, &host);
  host.show();
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QCoreApplication::sendEvent(disabled, &enter);
  EXPECT_TRUE(disabled->isHovered()); // the flag follows the pointer...
  EXPECT_FALSE(disabled->isActive()); // ...but a disabled button neither reacts nor shows it
  disabled->setAction([] {});
  EXPECT_TRUE(disabled->isActive());
}

TEST_F(ControlsTest, ButtonKeepsTheReleaseInsideRule) {
  QWidget host;
  int taps = 0;
  auto* button = new VButton(
      QStringLiteral("Save"), [&] { ++taps; }, VButtonKind::primary, &host);
  button->resize(100, 42);
  host.resize(300, 100);
  host.show();
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
  // The button is 100 px wide, so x = 250 is well outside it, although the event still goes to the
  // button, as it does while the mouse is held.
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(250, 10)); // dragged off before letting go
  EXPECT_EQ(taps, 0);
}

TEST_F(ControlsTest, IconButtonWithoutActionIgnoresTaps) {
  QWidget host;
  int taps = 0;
  auto* enabled = new VIconButton(
      icons::kSearch, QStringLiteral("Search"), [&] { ++taps; }, 34, &host);
  auto* disabled = new VIconButton(icons::kSearch, QStringLiteral("Search"), {}, 30, &host);
  disabled->move(50, 0);
  host.show();
  QTest::mouseClick(enabled, Qt::LeftButton);
  QTest::mouseClick(disabled, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(enabled->size(), QSize(34, 34));
  EXPECT_EQ(disabled->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(enabled->toolTip(), QStringLiteral("Search"));
}

TEST_F(ControlsTest, SegmentedReportsTheTappedSegmentIncludingTheSelectedOne) {
  QWidget host;
  std::vector<QString> reported;
  auto* segmented = new VSegmented<QString>(
      {{QStringLiteral("ru"), QStringLiteral("Русский")},
       {QStringLiteral("en"), QStringLiteral("English")},
       {QStringLiteral("de"), QStringLiteral("Deutsch")}},
      QStringLiteral("en"), [&](const QString& v) { reported.push_back(v); }, &host);
  // No layout sizes the control here, and the click positions come from segmentRect, so it gets
  // its preferred size first.
  segmented->resize(segmented->sizeHint());
  host.resize(800, 200);
  host.show();
  // Index 1 is the selected en, so the first and last clicks hit a segment already chosen and must
  // be reported all the same.
  for (const int index : {1, 0, 2, 1}) {
    QTest::mouseClick(segmented, Qt::LeftButton, {}, segmented->segmentRect(index).center());
  }
  EXPECT_EQ(reported, (std::vector<QString>{QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("de"),
                                            QStringLiteral("en")}));
  EXPECT_EQ(segmented->selectedIndex(), 1); // the control changes only when the screen sets a new value
  segmented->setSelected(QStringLiteral("de"));
  EXPECT_EQ(segmented->selectedIndex(), 2);
}

TEST_F(ControlsTest, SegmentedIsTallerOnNarrowWindows) {
  QWidget narrow;
  narrow.resize(600, 300);
  auto* a = new VSegmented<int>({{1, QStringLiteral("A")}, {2, QStringLiteral("B")}}, 1, {}, &narrow);
  QWidget wide;
  wide.resize(900, 300);
  auto* b = new VSegmented<int>({{1, QStringLiteral("A")}, {2, QStringLiteral("B")}}, 1, {}, &wide);
  // Comes to 10 px. Neither window is shown, so the height already has to follow from the window's
  // width, 600 or 900.
  EXPECT_EQ(a->sizeHint().height() - b->sizeHint().height(), 2 * (12 - 7));
}

TEST_F(ControlsTest, NoticeActionsStandBesideTheMessageAndMoveUnderItWhenNarrow) {
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  auto* restore = new VButton(
      QStringLiteral("Restore"), [] {}, VButtonKind::glass);
  auto* remove = new VButton(
      QStringLiteral("Delete permanently"), [] {}, VButtonKind::danger);
  auto* notice = new VNotice(QStringLiteral("This note is in the trash. It is read-only — restore it to edit."),
                             VBadgeTone::warning, {}, {}, {restore, remove});
  layout->addWidget(notice);
  layout->addStretch();
  host.show();
  auto* message = notice->findChild<QWidget*>(QStringLiteral("notice-message"));
  ASSERT_NE(message, nullptr);
  // Back to wide after narrow as well: the move is undone, not repeated.
  for (const int width : {900, 380, 900}) {
    host.resize(width, 400);
    waitUntil([] { return false; }, 50);
    SCOPED_TRACE(width);
    const bool narrow = width < 500;
    EXPECT_EQ(notice->actionsBelow(), narrow);
    const QRect text = message->geometry();
    // Spans from the top left of the first button to the bottom right of the second, so one
    // comparison with the message covers the pair.
    const QRect buttons(restore->mapTo(notice, QPoint()), remove->mapTo(notice, remove->rect().bottomRight()));
    if (narrow) {
      EXPECT_GE(buttons.top(), text.bottom());
    } else {
      EXPECT_GE(buttons.left(), text.right());
    }
    // Both buttons keep their whole labels rather than being cut.
    EXPECT_GE(restore->width(), restore->sizeHint().width());
    EXPECT_GE(remove->width(), remove->sizeHint().width());
  }
}

// The callback gets the value the switch would change to, while value() stays put until setValue.
// From false the first click reports true; after setValue(true) the second click reports false.
TEST_F(ControlsTest, ToggleReportsTheNegatedValueAndWaitsForTheScreen) {
  QWidget host;
  std::optional<bool> reported;
  auto* toggle = new VToggle(
      false, [&](bool v) { reported = v; }, &host);
  host.show();
  QTest::mouseClick(toggle, Qt::LeftButton);
  ASSERT_TRUE(reported.has_value());
  EXPECT_TRUE(*reported);
  EXPECT_FALSE(toggle->value());
  toggle->setValue(true);
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_FALSE(*reported);
  EXPECT_EQ(toggle->size(), QSize(44, 24));
}

} // namespace
} // namespace velmo

namespace velmo {
namespace {

// Whether the check box's mark shows the rose focus outline.
bool markIsOutlinedInRose(QCheckBox& box) {
  // Asks the widget's own style where the mark is, so the check needs no fixed position, and grabs
  // only that rectangle; x and y below are therefore counted from the mark's corner.
  QStyleOptionButton option;
  option.initFrom(&box);
  const QRect mark = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
  const QImage image = box.grab(mark).toImage();
  // The outline runs along the mark's edge; the middle of its left side is clear of the tick.
  for (const int x : {0, 1}) {
    const QColor pixel = image.pixelColor(x, image.height() / 2);
    // Each channel may be off by up to 39 from 224, 88 and 126, so red from 185, green from 49 to
    // 127 and blue from 87 to 165 pass. This leaves room for an edge blended with its background.
    if (std::abs(pixel.red() - 0xE0) < 40 && std::abs(pixel.green() - 0x58) < 40 && std::abs(pixel.blue() - 0x7E) < 40)
      return true;
  }
  return false;
}

TEST_F(ControlsTest, ACheckBoxReachedWithTabIsOutlinedButNotAfterAClick) {
  QWidget window;
  auto* field = new QLineEdit(&window);
  auto* box = new QCheckBox(QStringLiteral("I understand"), &window);
  box->move(0, 40);
  window.resize(300, 100);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  // The click moves the focus and also checks the box, which is why it is unchecked again before
  // the Tab part.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
  ASSERT_TRUE(box->hasFocus());
  EXPECT_FALSE(markIsOutlinedInRose(*box)) << "focus from a click is not outlined";

  field->setFocus(Qt::MouseFocusReason);
  box->setChecked(false);
  QTest::keyClick(field, Qt::Key_Tab);
  ASSERT_TRUE(box->hasFocus());
  EXPECT_TRUE(markIsOutlinedInRose(*box));
  box->setChecked(true);
  EXPECT_TRUE(markIsOutlinedInRose(*box));
}

} // namespace
} // namespace velmo

namespace velmo {
namespace {

TEST_F(ControlsTest, FontToFitStepsDownUntilTheTextFitsAndNoFurtherThanTheFloor) {
  QFont base = QApplication::font();
  base.setPixelSize(14);
  const QString text = QStringLiteral("Получить ключ с другого устройства");
  const auto widthAt = [&](int px) {
    QFont font = base;
    font.setPixelSize(px);
    return QFontMetricsF(font).horizontalAdvance(text);
  };
  // With the base at 14 px and the floor at 12: just over the 14 px width keeps 14, just over the
  // 13 px width gives 13, exactly the 12 px width still fits, and 5 less stays at 12 although the
  // text is then too wide.
  struct Case {
    qreal width;
    int expected;
  } const cases[] = {{widthAt(14) + 1, 14}, {widthAt(13) + 0.5, 13}, {widthAt(12), 12}, {widthAt(12) - 5, 12}};
  for (const Case& c : cases)
    EXPECT_EQ(kit::fontToFit(base, text, c.width, 12).pixelSize(), c.expected) << c.width;
}

} // namespace
} // namespace velmo

namespace velmo {
namespace {

// A row as tall as two lines of body text at the text size now set, as the screens' list rows are.
class TextRowDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The height is worked out on each call, 44 at a text size of 100 and 66 at 150, so a row
  // changes only when the view asks for its size again.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), VelmoFonts::grown(44)};
  }
};

TEST_F(ControlsTest, ANewTextSizeRescalesOpenLabelsAndListRowsAtOnce) {
  // The setting is shared by the whole process, so the test fixes its starting point here and
  // restores it at the end.
  AppSettings::instance().setTextSize(100);
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* label = new StyledLabel(QStringLiteral("Inbox"), TextStyles::body(), &window);
  column->addWidget(label);
  // A list that measures every row, and one that measures a row once and keeps that size for all.
  QList<QListView*> lists;
  for (const bool uniform : {false, true}) {
    auto* list = new QListView(&window);
    list->setUniformItemSizes(uniform);
    list->setModel(new QStringListModel({QStringLiteral("one"), QStringLiteral("two")}, list));
    // A view does not take ownership of its delegate or model, so both get the list as parent.
    list->setItemDelegate(new TextRowDelegate(list));
    column->addWidget(list);
    lists << list;
  }
  window.resize(300, 400);
  window.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(label->font().pixelSize(), 15);
  for (QListView* list : lists)
    ASSERT_EQ(list->visualRect(list->model()->index(1, 0)).height(), 44);

  AppSettings::instance().setTextSize(150);
  QCoreApplication::processEvents();
  EXPECT_EQ(label->font().pixelSize(), 23); // 15 × 1.5, rounded
  for (QListView* list : lists) {
    SCOPED_TRACE(list->uniformItemSizes() ? "uniform rows" : "rows measured one by one");
    EXPECT_EQ(list->visualRect(list->model()->index(1, 0)).height(), 66);
  }
  AppSettings::instance().setTextSize(100);
}

// Tab into a scrolled list with no current row: the first row wholly in sight becomes current (where its focus ring
// can be seen and the arrows start), and nothing that acts on the current row hears of it.
TEST_F(ControlsTest, TabIntoAScrolledListStartsAtTheFirstRowInSightQuietly) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* field = new QLineEdit(&window);
  auto* list = new QListView(&window);
  QStringList rows;
  for (int i = 0; i < 40; ++i)
    rows << QStringLiteral("row %1").arg(i);
  list->setModel(new QStringListModel(rows, list));
  list->setItemDelegate(new TextRowDelegate(list));
  // Scrolling by pixel makes the scroll bar's value a distance in pixels, which the sum below
  // relies on.
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  kit::startKeysAtRowInSight(*list);
  column->addWidget(field);
  column->addWidget(list);
  window.resize(300, 300);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  int heard = 0;
  // Connected after setModel, which gives the view a new selection model; an earlier connection
  // would listen to the old one.
  QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged, list, [&heard] { ++heard; });
  // The value is 460. Row 10 covers 440 to 484 and so loses 20 px, and row 11 starts at 484. The
  // scroll range exists only after the list is laid out, so this follows the showing of the
  // window.
  list->verticalScrollBar()->setValue(44 * 10 + 20); // row 10 is cut at the top, row 11 is whole

  field->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(field, Qt::Key_Tab);
  ASSERT_TRUE(list->hasFocus());
  EXPECT_EQ(list->currentIndex().row(), 11);
  // The current row changed from none to 11 without the signal, so a screen that opens the current
  // row would not react to a mere Tab.
  EXPECT_EQ(heard, 0);
  EXPECT_TRUE(list->selectionModel()->selectedIndexes().isEmpty());

  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->currentIndex().row(), 12);
  EXPECT_EQ(heard, 1) << "a move of the person's own is heard";
}

} // namespace
} // namespace velmo
