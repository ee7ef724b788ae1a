/*
 * Builds windows full of sample controls, dialogs and toasts and hands them to a caller-supplied
 * save callback together with a base name. A sheet fills a column of captioned cells, shows its
 * window, lets settle() run the event loop in real time, and then calls save while the widgets are
 * still alive. Dialogs and toasts are opened over a fake screen and caught at chosen delays. Texts
 * are looked up as the widgets are built, so the language must already be set when renderSheets()
 * is called; the suffix passed in goes into file names and one language selector but does not
 * switch the language.
 */
#include "gallery/gallery_sheets.h"

#include "core/l10n/l10n.h"
#include "core/theme/material_icon.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/glass_panel.h"
#include "core/ui/mark_painter.h"
#include "core/ui/obsidian_background.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_avatar.h"
#include "core/ui/v_badge.h"
#include "core/ui/v_button.h"
#include "core/ui/v_confirm.h"
#include "core/ui/v_dialog.h"
#include "core/ui/v_empty_state.h"
#include "core/ui/v_format.h"
#include "core/ui/v_icon_button.h"
#include "core/ui/v_icon_tile.h"
#include "core/ui/v_notice.h"
#include "core/ui/v_overline.h"
#include "core/ui/v_progress_bar.h"
#include "core/ui/v_search_field.h"
#include "core/ui/v_segmented.h"
#include "core/ui/v_spinner.h"
#include "core/ui/v_toast.h"
#include "core/ui/v_toggle.h"
#include "core/ui/velmo_mark.h"
#include "core/ui/velmo_wordmark.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimeEdit>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace velmo::gallery {

namespace {

using Save = std::function<void(QWidget&, const QString&)>;

// Both texts are decoded as UTF-8, which the Cyrillic literals need, and the result is a plain
// string fixed at the time of the call. A widget built with it keeps its text if the language
// changes later.
QString T(const char* ru, const char* en) {
  return velmo::tr(QString::fromUtf8(ru), QString::fromUtf8(en));
}

// Fakes the pointer entering the widget at (4, 4) without moving the real cursor. sendEvent()
// delivers synchronously and does not take ownership, so the event can live on the stack.
void hover(QWidget* w) {
  QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
  QCoreApplication::sendEvent(w, &enter);
}

// A labelled cell: the control above a caption that names its state.
QWidget* cell(QWidget* control, const QString& caption) {
  // The box starts without a parent and gets one when the caller adds it to a layout, so a cell
  // that is not added anywhere would leak. Left alignment keeps the control at its preferred
  // width: a caption wider than a small icon button does not stretch the button.
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(control, 0, Qt::AlignLeft);
  column->addWidget(new StyledLabel(caption, TextStyles::caption()), 0, Qt::AlignLeft);
  return box;
}

// The row is attached to its parent before anything is put in it, so the parent layout owns it and
// the caller only fills it. Callers end a row with addStretch(1), which keeps its cells packed to
// the left.
QHBoxLayout* row(QVBoxLayout* parent, int spacing = 20) {
  auto* r = new QHBoxLayout;
  r->setSpacing(spacing);
  parent->addLayout(r);
  return r;
}

// The extra 10 pixels come on top of the column's own spacing and set a section apart from the row
// above it.
void section(QVBoxLayout* column, const QString& title) {
  column->addSpacing(10);
  column->addWidget(new VOverline(title));
}

// Owns the window of one sheet. The column is a borrowed pointer to the page's layout and may be
// used only while the window lives; moving a Sheet moves just the window pointer, so the column
// stays valid.
struct Sheet {
  std::unique_ptr<ObsidianBackground> window;
  QVBoxLayout* column;
};

// Creates the page and its column first, then passes the page to the background window. The window
// has its size but is still hidden, so the caller can fill the column before the first paint.
Sheet makeSheet(int width, int height) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(40, 36, 40, 36);
  column->setSpacing(14);
  Sheet sheet{std::make_unique<ObsidianBackground>(page), column};
  sheet.window->resize(width, height);
  return sheet;
}

// Call once, after the last row: the stretch added here takes up the remaining height and pushes
// the content to the top, and anything added later would land below it. The settle() before save
// gives layouts and opening animations the default 350 ms to run.
void finish(Sheet& sheet, const QString& name, const Save& save) {
  sheet.column->addStretch(1);
  sheet.window->show();
  settle();
  save(*sheet.window, name);
}

// Draws every button kind in each of its states, then the smaller controls and notices. It ends
// with its own closing steps instead of finish(), because focus and animation phases have to be
// set between settling and saving.
void buttonsSheet(const QString& lang, const Save& save) {
  Sheet sheet = makeSheet(1180, 900);
  QVBoxLayout* c = sheet.column;
  auto* header = new QHBoxLayout;
  header->setSpacing(14);
  header->addWidget(new VelmoMark(40));
  header->addWidget(new VelmoWordmark(18, QStringLiteral("NOTES")), 0, Qt::AlignVCenter);
  header->addStretch(1);
  c->addLayout(header);

  // A handler that does nothing but is not empty. The samples captioned "disabled" differ from the
  // enabled ones only in having no handler.
  const auto act = [] {};
  // Filled in by the glass pass of the loop below and dereferenced after it without a check, so
  // the list of kinds must keep its glass entry.
  VButton* focusDemo = nullptr;
  const std::pair<VButtonKind, const char*> kinds[] = {{VButtonKind::primary, "primary"},
                                                       {VButtonKind::glass, "glass"},
                                                       {VButtonKind::ghost, "ghost"},
                                                       {VButtonKind::danger, "danger"}};
  for (const auto& [kind, name] : kinds) {
    section(c, QStringLiteral("VButton · %1").arg(QLatin1String(name)));
    QHBoxLayout* r = row(c);
    // The danger row gets a delete label and, further down, a delete icon, so that the red style
    // appears with the kind of action it is meant for.
    const QString label = kind == VButtonKind::danger ? T("Удалить", "Delete") : T("Сохранить", "Save");
    r->addWidget(cell(new VButton(label, act, kind), QStringLiteral("enabled")));
    auto* hovered = new VButton(label, act, kind);
    r->addWidget(cell(hovered, QStringLiteral("hovered")));
    auto* withIcon = new VButton(T("Новая заметка", "New note"), act, kind);
    withIcon->setIcon(kind == VButtonKind::danger ? icons::kDeleteOutline : icons::kAdd);
    r->addWidget(cell(withIcon, QStringLiteral("icon")));
    auto* loading = new VButton(T("Сохранение", "Saving"), act, kind);
    loading->setLoading(true);
    r->addWidget(cell(loading, QStringLiteral("loading")));
    r->addWidget(cell(new VButton(label, {}, kind), QStringLiteral("disabled")));
    auto* compact = new VButton(label, act, kind);
    compact->setCompact(true).setIcon(icons::kCheck);
    r->addWidget(cell(compact, QStringLiteral("compact")));
    if (kind == VButtonKind::glass) {
      focusDemo = new VButton(label, act, kind);
      r->addWidget(cell(focusDemo, QStringLiteral("keyboard focus")));
    }
    // The fixed width of 150 is narrower than the long label needs, which forces the text to be
    // shortened.
    auto* narrow = new VButton(T("Очень длинная подпись кнопки", "A very long button label"), act, kind);
    narrow->setFixedWidth(150);
    r->addWidget(cell(narrow, QStringLiteral("ellipsis")));
    r->addStretch(1);
    // The window goes on screen in the first pass, before the first enter event is sent. In the
    // later passes show() has no effect on the visible window, and their rows are added to it
    // live.
    sheet.window->show();
    hover(hovered);
  }

  section(c, QStringLiteral("VIconButton"));
  // This local variable has the same name as the icons namespace. icons::kSearch still compiles
  // because a name in front of :: is looked up only among namespaces, types and templates, while
  // icons-> refers to the row.
  QHBoxLayout* icons = row(c);
  icons->addWidget(cell(new VIconButton(icons::kSearch, T("Поиск", "Search"), act), QStringLiteral("34")));
  auto* hoveredIcon = new VIconButton(icons::kMoreHoriz, T("Ещё", "More"), act);
  icons->addWidget(cell(hoveredIcon, QStringLiteral("hovered")));
  icons->addWidget(cell(new VIconButton(icons::kDeleteOutline, T("Удалить", "Delete"), act, 30), QStringLiteral("30")));
  auto* rose = new VIconButton(icons::kPushPin, T("Закрепить", "Pin"), act);
  rose->setIconColor(colors::argb(colors::kRose));
  icons->addWidget(cell(rose, QStringLiteral("colour")));
  icons->addWidget(cell(new VIconButton(icons::kSync, T("Синхронизация", "Sync")), QStringLiteral("disabled")));
  icons->addSpacing(30);

  icons->addWidget(cell(new VToggle(true), QStringLiteral("VToggle on")));
  icons->addWidget(cell(new VToggle(false), QStringLiteral("VToggle off")));
  icons->addSpacing(30);
  // Two sizes times five names give ten avatars. The names cover three words, a lower-case
  // non-ASCII letter, a single Cyrillic word, two Latin words and a blank name of two spaces; the
  // caption prints what initials() returns for each, so text and picture can be compared.
  for (const int size : {32, 44}) {
    for (const QString& name : {QStringLiteral("Anna Maria Lee"), QStringLiteral("øyvind"), QStringLiteral("Ноутбук"),
                                QStringLiteral("Desk PC"), QStringLiteral("  ")}) {
      icons->addWidget(cell(new VAvatar(name, size), VAvatar::initials(name)), 0, Qt::AlignBottom);
    }
  }
  icons->addStretch(1);
  hover(hoveredIcon);

  section(c, QStringLiteral("VSegmented"));
  QHBoxLayout* segs = row(c);
  const std::vector<std::pair<QString, QString>> langs = {{QStringLiteral("ru"), QStringLiteral("Русский")},
                                                          {QStringLiteral("en"), QStringLiteral("English")}};
  // The language code serves as the selected value, so it has to equal one of the keys "ru" or
  // "en" for a segment to match. The empty last argument means that no change handler is attached.
  segs->addWidget(cell(new VSegmented<QString>(langs, lang, {}), QStringLiteral("desktop: 7 px")));
  const std::vector<std::pair<int, QString>> prio = {
      {0, T("Все", "All")}, {1, T("Открытые", "Open")}, {2, T("Готовые", "Done")}};
  segs->addWidget(cell(new VSegmented<int>(prio, 1, {}), QStringLiteral("three segments")));
  segs->addSpacing(30);
  // Spelling out the vector type is necessary: a nested brace list alone gives the range-for no
  // type to deduce.
  for (const auto& [tone, name] :
       std::vector<std::pair<VBadgeTone, QString>>{{VBadgeTone::neutral, T("Черновик", "Draft")},
                                                   {VBadgeTone::wine, T("Важно", "High")},
                                                   {VBadgeTone::warning, T("Сегодня", "Today")},
                                                   {VBadgeTone::danger, T("Просрочено", "Overdue")}}) {
    segs->addWidget(cell(new VBadge(name, tone), QStringLiteral("badge")), 0, Qt::AlignBottom);
  }
  segs->addWidget(
      cell(new VBadge(T("Напоминание", "Reminder"), VBadgeTone::wine, icons::kAlarm), QStringLiteral("icon")), 0,
      Qt::AlignBottom);
  segs->addStretch(1);

  section(c, QStringLiteral("VSearchField · VIconTile · VOverline · VLoading · VProgressBar"));
  QHBoxLayout* misc = row(c);
  // The two fields differ only in their initial text: the empty one lets the hint show, the filled
  // one shows typed text.
  auto* search = new VSearchField({}, T("Поиск заметок", "Search notes"), {}, 260);
  misc->addWidget(cell(search, QStringLiteral("hint")));
  auto* searchFilled = new VSearchField({}, T("Поиск заметок", "Search notes"), QStringLiteral("roadmap"), 260);
  misc->addWidget(cell(searchFilled, QStringLiteral("text")));
  misc->addWidget(cell(new VIconTile(icons::kLock), QStringLiteral("tile")));
  misc->addWidget(cell(new VIconTile(icons::kDevices), QStringLiteral("tile")));
  auto* loading = new VLoading;
  // The size is fixed here so that the spinner takes a small cell in the row and does not depend
  // on the space around it.
  loading->setFixedSize(60, 36);
  misc->addWidget(cell(loading, QStringLiteral("VLoading")));
  auto* bars = new QWidget;
  auto* barsColumn = new QVBoxLayout(bars);
  barsColumn->setSpacing(14);
  barsColumn->setContentsMargins(0, 8, 0, 8);
  barsColumn->addWidget(new VProgressBar(0.62));
  // No value means progress of unknown length. The pointer is kept because the moving bar is put
  // into a fixed phase just before saving.
  auto* indeterminate = new VProgressBar(std::nullopt);
  barsColumn->addWidget(indeterminate);
  bars->setFixedWidth(220);
  misc->addWidget(cell(bars, QStringLiteral("0.62 · indeterminate")));
  misc->addStretch(1);

  section(c, QStringLiteral("VNotice"));
  // A two by two grid, one notice per tone: neutral and wine on top, warning and danger below.
  // Between them they show a notice with text only, with a title and a button, with its own icon,
  // and with just a title.
  auto* notices = new QGridLayout;
  notices->setSpacing(14);
  notices->addWidget(new VNotice(T("Заметки шифруются на этом устройстве до отправки.",
                                   "Notes are encrypted on this device before they leave it."),
                                 VBadgeTone::neutral),
                     0, 0);
  notices->addWidget(new VNotice(T("Новое устройство просит ключ.", "A new device asks for the key."), VBadgeTone::wine,
                                 T("Запрос доступа", "Access request"), {},
                                 {new VButton(
                                     T("Открыть", "Open"), [] {}, VButtonKind::glass)}),
                     0, 1);
  notices->addWidget(new VNotice(T("Нет соединения с сервером. Изменения сохранены локально.",
                                   "No connection to the server. Changes are kept on this device."),
                                 VBadgeTone::warning, T("Офлайн", "Offline"), icons::kCloudOff),
                     1, 0);
  notices->addWidget(new VNotice(T("Неверный пароль.", "Wrong password."), VBadgeTone::danger,
                                 T("Не удалось открыть", "Could not unlock")),
                     1, 1);
  c->addLayout(notices);

  sheet.column->addStretch(1);
  sheet.window->show();
  settle();
  // Focus is requested after the window is shown and has settled. The Tab reason tells the button
  // that focus came from the keyboard, which is the state its caption names.
  focusDemo->setFocus(Qt::TabFocusReason);
  // A short run so that the focus change gets painted. It has to be the last one before the phases
  // are set: processing events after that point could let the animations advance past the chosen
  // moment.
  settle(50);
  // Moving pictures are frozen at a representative moment.
  indeterminate->setPhase(0.45);
  loading->spinner()->setPhase(0.3);
  save(*sheet.window, QStringLiteral("controls_") + lang);
}

// Shows the glass panels plain, with blur and shadow, around an empty state and over other
// widgets, followed by samples of the date texts. The dates are relative to the current time, so
// this sheet differs from one run to the next.
void surfacesSheet(const QString& lang, const Save& save) {
  Sheet sheet = makeSheet(1180, 820);
  QVBoxLayout* c = sheet.column;
  section(c, QStringLiteral("GlassPanel · VEmptyState"));
  QHBoxLayout* r = row(c, 28);

  auto* plain = new QWidget;
  auto* plainColumn = new QVBoxLayout(plain);
  plainColumn->setContentsMargins(0, 0, 0, 0);
  plainColumn->addWidget(new StyledLabel(T("Стекло", "Glass"), TextStyles::title()));
  auto* body = new StyledLabel(T("Полупрозрачная панель с тонкой рамкой и бликом сверху.",
                                 "A translucent panel with a hairline border and a soft top highlight."),
                               TextStyles::body().withColor(colors::argb(colors::kTextSecondary)));
  // Without wrapping the sentence would stay on one line and could not fit the 320 pixel panel.
  body->setWrapping(true);
  plainColumn->addWidget(body);
  plainColumn->addStretch(1);
  auto* panel = new GlassPanel(plain, 24);
  panel->setFixedSize(320, 200);
  r->addWidget(cell(panel, QStringLiteral("tint, border, highlight")), 0, Qt::AlignTop);

  auto* blurred = new QWidget;
  auto* blurColumn = new QVBoxLayout(blurred);
  blurColumn->setContentsMargins(0, 0, 0, 0);
  blurColumn->addWidget(new StyledLabel(T("Размытие и тень", "Blur and shadow"), TextStyles::title()));
  auto* note = new StyledLabel(VFormat::fullDate(QDateTime::currentDateTime()), TextStyles::caption());
  blurColumn->addWidget(note);
  blurColumn->addStretch(1);
  auto* rowButtons = new QHBoxLayout;
  rowButtons->addStretch(1);
  rowButtons->addWidget(new VButton(T("Готово", "Done"), [] {}));
  blurColumn->addLayout(rowButtons);
  auto* glass = new GlassPanel(blurred, 24);
  glass->setBlur(true);
  glass->setShadow(true);
  glass->setFixedSize(320, 200);
  r->addWidget(cell(glass, QStringLiteral("blur + shadow")), 0, Qt::AlignTop);

  auto* empty = new VEmptyState(icons::kNote, T("Нет заметок", "No notes yet"),
                                T("Создайте первую заметку — она зашифруется на этом устройстве.",
                                  "Create your first note — it is encrypted on this device."),
                                new VButton(
                                    T("Новая заметка", "New note"), [] {}, VButtonKind::primary));
  auto* emptyPanel = new GlassPanel(empty, 8);
  emptyPanel->setFixedSize(420, 300);
  r->addWidget(cell(emptyPanel, QStringLiteral("VEmptyState")), 0, Qt::AlignTop);
  r->addStretch(1);

  section(c, QStringLiteral("GlassPanel · blur of what lies behind"));
  // The stage has no layout: its children are placed by hand so that they can overlap, which a
  // layout would prevent.
  auto* stage = new QWidget;
  stage->setFixedSize(700, 150);
  const std::pair<const char*, const char*> words[] = {
      {"Зашифровано", "Encrypted"}, {"Синхронизировано", "Synced"}, {"Черновик", "Draft"}, {"Важно", "High"}};
  // Badges step by 150 pixels and buttons by 160, so they start at x = 20, 170, 320, 470 and x =
  // 20, 180, 340, 500. The pane begins at 330, which leaves the first two of each outside it and
  // puts the last two wholly or mostly behind it, so sharp and blurred samples stand side by side.
  for (int i = 0; i < 4; ++i) {
    auto* badge = new VBadge(T(words[i].first, words[i].second), static_cast<VBadgeTone>(i), {}, stage);
    badge->move(20 + i * 150, 20);
    auto* button = new VButton(
        T(words[i].first, words[i].second), [] {}, i % 2 == 0 ? VButtonKind::primary : VButtonKind::danger, stage);
    button->move(20 + i * 160, 70);
    // With no layout on the stage, nothing else would give the button the size its label needs.
    button->resize(button->sizeHint());
  }
  // Created after the badges and buttons on purpose: among siblings Qt stacks a later child above
  // the earlier ones, and the pane must lie on top to have something behind it to blur.
  auto* pane = new GlassPanel(
      new StyledLabel(T("Под стеклом всё размыто", "Everything behind the glass is blurred"), TextStyles::label()), 20,
      stage);
  pane->setBlur(true);
  pane->setGeometry(330, 8, 360, 130);
  c->addWidget(stage);

  section(c, QStringLiteral("VFormat"));
  // One reading of the clock serves all the samples below, so their distances from each other are
  // exact.
  const QDateTime now = QDateTime::currentDateTime();
  QStringList samples;
  // The steps run from 30 seconds through minutes, hours and days to more than a year. 26 hours
  // lies past the one-day mark, yet it can reach back two calendar days: at 01:00 it gives 23:00
  // of the day before yesterday. The LL suffixes give all the entries one type, which the brace
  // list requires.
  for (const qint64 secs : {30LL, 5 * 60LL, 3 * 3600LL, 26 * 3600LL, 5 * 86400LL, 75 * 86400LL, 400 * 86400LL}) {
    samples << VFormat::ago(now.addSecs(-secs));
  }
  c->addWidget(new StyledLabel(samples.join(QStringLiteral("  ·  ")), TextStyles::body()));
  // Today, yesterday, 40 days ago and the same day last year. addYears() moves to the last valid
  // day of the month where needed, so 29 February becomes 28 February.
  c->addWidget(new StyledLabel(VFormat::fullDate(now) + QStringLiteral("  ·  ") + VFormat::fullDate(now.addDays(-1)) +
                                   QStringLiteral("  ·  ") + VFormat::fullDate(now.addDays(-40)) +
                                   QStringLiteral("  ·  ") + VFormat::fullDate(now.addYears(-1)),
                               TextStyles::body()));
  finish(sheet, QStringLiteral("surfaces_") + lang, save);
}

// Shows plain Qt widgets as the application theme styles them. Popups are separate top-level
// windows and would be missing from a picture of the sheet, so the menu and the tooltip are
// grabbed on their own and inserted as pixmaps.
void themeSheet(const QString& lang, const Save& save) {
  Sheet sheet = makeSheet(1180, 760);
  QVBoxLayout* c = sheet.column;
  section(c, T("Стандартные элементы в теме", "Standard widgets in the theme"));
  QHBoxLayout* r = row(c, 28);
  auto* fields = new QWidget;
  auto* fieldColumn = new QVBoxLayout(fields);
  fieldColumn->setSpacing(12);
  auto* empty = new QLineEdit;
  empty->setPlaceholderText(T("Название папки", "Folder name"));
  fieldColumn->addWidget(empty);
  auto* focused = new QLineEdit(T("Путешествия", "Travel"));
  fieldColumn->addWidget(focused);
  auto* disabled = new QLineEdit(T("Только чтение", "Read only"));
  disabled->setEnabled(false);
  fieldColumn->addWidget(disabled);
  auto* progress = new QProgressBar;
  progress->setValue(40);
  fieldColumn->addWidget(progress);
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  fieldColumn->addWidget(divider);
  fields->setFixedWidth(300);
  r->addWidget(fields, 0, Qt::AlignTop);

  auto* checks = new QWidget;
  auto* checkColumn = new QVBoxLayout(checks);
  auto* on = new QCheckBox(T("Напоминания", "Reminders"));
  on->setChecked(true);
  checkColumn->addWidget(on);
  checkColumn->addWidget(new QCheckBox(T("Проверка орфографии", "Spell check")));
  auto* off = new QCheckBox(T("Недоступно", "Unavailable"));
  off->setEnabled(false);
  checkColumn->addWidget(off);
  // Both radio buttons end up as children of the same widget once the layout adopts them, and Qt
  // makes such siblings exclusive without a button group.
  auto* radioA = new QRadioButton(T("Обычный", "Normal"));
  radioA->setChecked(true);
  checkColumn->addWidget(radioA);
  checkColumn->addWidget(new QRadioButton(T("Высокий", "High")));
  checkColumn->addStretch(1);
  r->addWidget(checks, 0, Qt::AlignTop);

  auto* scroll = new QScrollArea;
  auto* longText = new QTextEdit;
  QString text;
  for (int i = 1; i <= 30; ++i) {
    text += T("Строка заметки ", "Note line ") + QString::number(i) + QLatin1Char('\n');
  }
  // Thirty lines cannot fit into a height of 200 pixels, so the editor shows its scroll bar as
  // well.
  longText->setPlainText(text);
  longText->setFixedSize(260, 200);
  (void)scroll;
  r->addWidget(longText, 0, Qt::AlignTop);

  // The window as parent ties the menu's lifetime to the sheet.
  auto* menu = new QMenu(sheet.window.get());
  menu->addAction(T("Переименовать", "Rename"));
  menu->addAction(T("Переместить", "Move"));
  menu->addSeparator();
  menu->addAction(T("Удалить", "Delete"));
  // The style has to be applied before measuring, since it changes fonts and padding; adjustSize()
  // then gives the hidden menu its real size and grab() paints it without opening it.
  menu->ensurePolished();
  menu->adjustSize();
  auto* menuPicture = new QLabel;
  menuPicture->setPixmap(menu->grab());
  r->addWidget(cell(menuPicture, QStringLiteral("QMenu")), 0, Qt::AlignTop);

  QToolTip::showText(QPoint(100, 100), T("Закрепить заметку", "Pin the note"));
  // Gives the tooltip time to appear, because the search below accepts only a visible one.
  settle(50);
  auto* tipPicture = new QLabel;
  // Qt offers no public access to the tooltip widget, so it is found by its internal class name
  // among the top-level windows. If none is visible, the label keeps no pixmap and the cell shows
  // only its caption.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->inherits("QTipLabel") && top->isVisible()) {
      tipPicture->setPixmap(top->grab());
    }
  }
  // Hidden only after the grab, so that the tooltip is still painted when its picture is taken.
  QToolTip::hideText();
  r->addWidget(cell(tipPicture, QStringLiteral("QToolTip")), 0, Qt::AlignTop);
  r->addStretch(1);

  auto* pickers = new QHBoxLayout;
  pickers->setSpacing(28);
  auto* calendar = new QCalendarWidget;
  // A fixed date keeps the selected day and the displayed month independent of the day of the run.
  calendar->setSelectedDate(QDate(2026, 3, 10));
  calendar->setGridVisible(false);
  calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  auto* calendarPanel = new GlassPanel(calendar, 16);
  calendarPanel->setFixedSize(340, 300);
  pickers->addWidget(cell(calendarPanel, QStringLiteral("QCalendarWidget")), 0, Qt::AlignTop);
  auto* timeEdit = new QTimeEdit(QTime(18, 30));
  timeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
  timeEdit->setFixedWidth(120);
  pickers->addWidget(cell(timeEdit, QStringLiteral("QTimeEdit")), 0, Qt::AlignTop);
  pickers->addStretch(1);
  c->addLayout(pickers);

  // Shown here already so that the focus request below goes to a visible window. The second show()
  // inside finish() changes nothing, and its settle() gives the focused field time to repaint.
  sheet.window->show();
  focused->setFocus();
  finish(sheet, QStringLiteral("theme_") + lang, save);
}

// A window with a plausible screen behind the dialogs and toasts.
std::unique_ptr<ObsidianBackground> fakeScreen(int width, int height) {
  auto* page = new QWidget;
  auto* rowLayout = new QHBoxLayout(page);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(0);
  // The side column appears only from 720 pixels up. Of the widths used below, 1280 and 900 get
  // it, while 380 leaves the whole width to the note, as on a narrow screen.
  if (width >= 720) {
    auto* side = new QWidget;
    side->setFixedWidth(264);
    auto* sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(18, 20, 18, 20);
    sideColumn->setSpacing(10);
    auto* brand = new QHBoxLayout;
    brand->addWidget(new VelmoMark(28));
    brand->addWidget(new VelmoWordmark(14));
    brand->addStretch(1);
    sideColumn->addLayout(brand);
    sideColumn->addSpacing(10);
    sideColumn->addWidget(new VSearchField({}, T("Поиск", "Search")));
    sideColumn->addWidget(new VOverline(T("Разделы", "Sections")));
    const std::pair<const char*, const char*> sections[] = {{"Все заметки", "All notes"}, {"Сегодня", "Today"}};
    for (const auto& [ru, en] : sections) {
      sideColumn->addWidget(new VButton(
          T(ru, en), [] {}, VButtonKind::ghost));
    }
    sideColumn->addStretch(1);
    rowLayout->addWidget(side);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    rowLayout->addWidget(line);
  }
  auto* main = new QWidget;
  auto* mainColumn = new QVBoxLayout(main);
  mainColumn->setContentsMargins(28, 24, 28, 24);
  mainColumn->addWidget(new StyledLabel(T("Планы на неделю", "Plans for the week"), TextStyles::title()));
  auto* para =
      new StyledLabel(T("Подготовить презентацию, созвониться с командой и разобрать входящие. Купить билеты на поезд.",
                        "Prepare the slides, call the team and clear the inbox. Buy the train tickets."),
                      TextStyles::body());
  para->setWrapping(true);
  mainColumn->addWidget(para);
  mainColumn->addStretch(1);
  // The stretch factor hands the note all the width that the fixed 264 pixel side column and the
  // line leave over.
  rowLayout->addWidget(main, 1);
  auto window = std::make_unique<ObsidianBackground>(page);
  window->resize(width, height);
  // Returned visible but without having processed events, so callers run settle(50) before they
  // open anything on top.
  window->show();
  return window;
}

// Catches the confirmation dialog at a wide and a narrow size, once in the middle of its opening
// animation, and then a form dialog. The answers are not used; the dialogs are opened just for
// their pictures.
void dialogSheets(const QString& lang, const Save& save) {
  for (const QSize size : {QSize(1280, 820), QSize(380, 700)}) {
    auto window = fakeScreen(size.width(), size.height());
    settle(50);
    // The task is kept but not awaited: the dialog opens at once and this function goes on,
    // driving it through settle(). Awaiting it would wait for an answer that nobody gives.
    QCoro::Task<bool> confirm = showVConfirm(window.get(), T("Очистить", "Empty trash"),
                                             T("Все заметки и задачи в корзине будут удалены навсегда.",
                                               "Every note and task in the trash will be deleted for good."),
                                             T("Очистить корзину?", "Empty the trash?"));
    // Only the wide window passes this test, so there is one picture of the opening and its file
    // name needs no size.
    if (size.width() > 1000) {
      settle(70); // mid-way through the fade and scale
      save(*window, QStringLiteral("dialog_opening_") + lang);
    }
    // By now the wide dialog has had 470 ms in total and the narrow one 400 ms, so both are taken
    // well after the early moment used for the opening picture.
    settle(400);
    save(*window, QStringLiteral("dialog_confirm_%1x%2_").arg(size.width()).arg(size.height()) + lang);
    // Closed from code in place of a click. The lookup can return null, in which case there is
    // nothing to dismiss.
    auto* overlay = window->findChild<VDialogOverlay*>();
    if (overlay != nullptr) {
      overlay->dismiss();
    }
    // Runs the closing animation and the deferred deletions while the window still exists; it is
    // destroyed at the end of this pass.
    settle(300);
  }

  // A form dialog at width 480 that uses the theme's text fields and a segmented control.
  auto window = fakeScreen(1280, 820);
  settle(50);
  // The builder returns the dialog's content and receives the closer that ends the dialog. Calling
  // the closer with a text makes that text the result, while dismiss() closes without one.
  QCoro::Task<std::optional<QString>> form = showVDialog<QString>(
      window.get(),
      [](VDialogCloser<QString> close) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        column->addWidget(new StyledLabel(T("Новая задача", "New task"), TextStyles::title()));
        auto* field = new QLineEdit;
        field->setPlaceholderText(T("Что нужно сделать?", "What needs doing?"));
        column->addWidget(field);
        const std::vector<std::pair<int, QString>> prio = {{0, T("Обычный", "Normal")}, {1, T("Высокий", "High")}};
        column->addWidget(new VSegmented<int>(prio, 0, {}), 0, Qt::AlignLeft);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->setSpacing(8);
        // Both handlers hold their own copy of the closer, because a click comes long after the
        // builder has returned and its parameter is gone.
        buttons->addWidget(new VButton(
            T("Отмена", "Cancel"), [close] { close.dismiss(); }, VButtonKind::ghost));
        auto* add = new VButton(T("Добавить", "Add"), [close, field] { close(field->text()); });
        add->setIcon(icons::kAdd);
        buttons->addWidget(add);
        column->addLayout(buttons);
        return content;
      },
      VDialogOptions{true, 480});
  settle(400);
  save(*window, QStringLiteral("dialog_form_") + lang);
}

// Both toasts use the same window, and the second is requested about 300 ms after the first. The
// final true argument selects the error look.
void toastSheets(const QString& lang, const Save& save) {
  auto window = fakeScreen(900, 360);
  settle(50);
  showVToast(window.get(), T("Заметка экспортирована", "Note exported"));
  settle(300);
  save(*window, QStringLiteral("toast_success_") + lang);
  showVToast(window.get(),
             T("Не удалось синхронизировать: сервер недоступен", "Could not sync: the server cannot be reached"), true);
  settle(300);
  save(*window, QStringLiteral("toast_error_") + lang);
}

} // namespace

// Keeps the event loop running for at least the given time; zero or a negative value returns
// without processing anything. It does not sleep when idle, so it keeps a core busy while it
// waits.
void settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    // The 20 ms limit returns control regularly so that the total time is checked even under a
    // steady stream of events. The last round can overrun the requested time a little.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents() leaves deleteLater() requests alone, so they are delivered explicitly;
    // otherwise closed overlays and the like would stay alive through the settling.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Runs the sheets one after another, each destroying its windows before the next begins. The
// widget given to save is valid only during that call, so the callback must take its picture at
// once, and it must not be an empty function.
void renderSheets(const QString& suffix, const Save& save) {
  buttonsSheet(suffix, save);
  surfacesSheet(suffix, save);
  themeSheet(suffix, save);
  dialogSheets(suffix, save);
  toastSheets(suffix, save);
}

// File names carry no language here, so a second call produces the same names again.
void renderBrand(const Save& save) {
  ObsidianBackground background;
  background.resize(1280, 820);
  background.show();
  settle(50);
  save(background, QStringLiteral("background_1280x820"));

  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(40, 40, 40, 40);
  auto* marks = new QHBoxLayout;
  marks->setSpacing(36);
  // The same five sizes are listed again in the loop at the end, which saves each mark on its own;
  // change both lists together.
  for (const int size : {16, 28, 40, 72, 96}) {
    marks->addWidget(cell(new VelmoMark(size), QStringLiteral("%1 px").arg(size)), 0, Qt::AlignBottom);
  }
  marks->addStretch(1);
  column->addLayout(marks);
  column->addSpacing(24);
  column->addWidget(new VelmoWordmark(28));
  column->addWidget(new VelmoWordmark(14));
  column->addStretch(1);
  ObsidianBackground sheet(page);
  sheet.resize(640, 300);
  sheet.show();
  settle(50);
  save(sheet, QStringLiteral("mark_sheet"));

  for (const int size : {16, 28, 40, 72, 96}) {
    // Each mark is a window of its own that is not shown, and it lives on the stack just long
    // enough for the save call. The translucent attribute keeps an opaque window background from
    // being painted behind it.
    VelmoMark mark(size);
    mark.setAttribute(Qt::WA_TranslucentBackground);
    save(mark, QStringLiteral("mark_%1").arg(size));
  }
}

} // namespace velmo::gallery
