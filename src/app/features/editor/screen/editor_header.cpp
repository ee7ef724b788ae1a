/*
 * Shows the state of the open note above the editor and turns clicks and keys into signals.
 * showNote() and showMissing() set which parts are visible, and that visibility also decides
 * whether the shortcuts act. The menu and the shortcuts both end in menuChosen, and the back
 * button in backRequested; the header carries out none of these actions itself. pinned_ carries
 * the note's state from showNote() to the next popMenu().
 */
#include "features/editor/screen/editor_header.h"

#include "core/l10n/l10n.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/icon_view.h"
#include "core/ui/note_menu.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_format.h"
#include "core/ui/v_icon_button.h"
#include "features/editor/screen/sync_status_view.h"

#include <QBoxLayout>
#include <QShortcut>

namespace velmo {
namespace {

// The menu carries actions as strings, and popMenu() turns the chosen one back with
// noteActionNamed(). The length is passed along because a string_view need not end in a null
// character.
QString entryValue(NoteAction action) {
  const std::string_view name = noteActionName(action);
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

} // namespace

EditorHeader::EditorHeader(SyncEngine& sync, QWidget* parent)
    : QWidget(parent), edited_(new StyledLabel(QString(), TextStyles::caption(), this)),
      status_(new SyncStatusView(sync, this)),
      pin_(new IconView(icons::kPushPin, 16, colors::argb(colors::kRose), this)),
      back_(new VIconButton(
          icons::kArrowBack, velmo::tr(QStringLiteral("Назад"), QStringLiteral("Back")),
          [this] { emit backRequested(); }, 34, this)),
      more_(new VIconButton(
          icons::kMoreHoriz, velmo::tr(QStringLiteral("Меню заметки"), QStringLiteral("Note menu")),
          [this] { popMenu(); }, 34, this)),
      details_(new QBoxLayout(QBoxLayout::LeftToRight)) {
  setObjectName(QStringLiteral("editor-header"));
  back_->setObjectName(QStringLiteral("editor-back"));
  more_->setObjectName(QStringLiteral("note-menu-button"));
  edited_->setObjectName(QStringLiteral("editor-edited"));
  pin_->setObjectName(QStringLiteral("editor-pin"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 12, 10);
  row->setSpacing(8);
  row->addWidget(back_);
  details_->setSpacing(12);
  details_->addWidget(edited_);
  details_->addWidget(status_);
  details_->addStretch(1);
  row->addLayout(details_, 1);
  row->addWidget(pin_);
  row->addSpacing(0);
  row->addWidget(more_);
  // The shortcuts live on the header and not in the menu, so they work while no menu is open.
  for (const NoteAction action : {NoteAction::pin, NoteAction::move, NoteAction::exportMarkdown, NoteAction::trash}) {
    auto* shortcut = new QShortcut(shortcutFor(action), this);
    connect(shortcut, &QShortcut::activated, this, [this, action] {
      // The button is hidden for a trashed or missing note, so this one test keeps the shortcuts
      // from acting on either.
      if (more_->isVisible()) emit menuChosen(action);
    });
  }
  // As tall with the menu button hidden (a trashed note) as with it, so the time does not jump up.
  const QMargins margins = row->contentsMargins();
  setMinimumHeight(margins.top() + more_->sizeHint().height() + margins.bottom());
}

// Can follow showMissing(), so it also shows again what that hid. The back button needs both a
// phone layout and somewhere to go back to.
void EditorHeader::showNote(const Note& note, bool phone, bool canGoBack) {
  back_->setVisible(phone && canGoBack);
  // Narrow screens put the time and the sync status on two lines.
  details_->setDirection(phone ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  details_->setSpacing(phone ? 2 : 12);
  edited_->setText(velmo::tr(QStringLiteral("Изменено "), QStringLiteral("Edited ")) +
                   VFormat::fullDate(note.updatedAt.toLocal()));
  edited_->show();
  status_->show();
  // Read when the menu is next built, to choose between "Pin" and "Unpin".
  pinned_ = note.pinned;
  pin_->setVisible(note.pinned);
  more_->setVisible(!note.trashedAt.has_value());
  // A note can reach the trash while its menu is open; the menu goes away together with its
  // button.
  if (menu_ && note.trashedAt) menu_->close();
}

// Leaves the texts and pinned_ as they are, since showNote() sets them anew before they are seen
// again.
void EditorHeader::showMissing(bool phone, bool canGoBack) {
  back_->setVisible(phone && canGoBack);
  edited_->hide();
  status_->hide();
  pin_->hide();
  more_->hide();
  if (menu_) menu_->close();
}

// The one source for both the QShortcut objects and the keys listed in the menu, so the two cannot
// differ. Actions without a key, such as printing, get an empty sequence.
QKeySequence EditorHeader::shortcutFor(NoteAction action) {
  switch (action) {
  case NoteAction::pin:
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
  case NoteAction::move:
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M);
  case NoteAction::exportMarkdown:
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E);
  case NoteAction::trash:
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete);
  default:
    return {};
  }
}

NoteMenu* EditorHeader::openMenu() const {
  return menu_;
}

// Closes a menu that is still open and builds a new one each time, so the pin label matches the
// note as last shown.
void EditorHeader::popMenu() {
  if (menu_) menu_->close();
  std::vector<NoteMenuEntry> entries = {
      {entryValue(NoteAction::pin),
       pinned_ ? velmo::tr(QStringLiteral("Открепить"), QStringLiteral("Unpin"))
               : velmo::tr(QStringLiteral("Закрепить"), QStringLiteral("Pin")),
       icons::kPushPin, false, shortcutFor(NoteAction::pin)},
      {entryValue(NoteAction::move),
       velmo::tr(QStringLiteral("Переместить в папку…"), QStringLiteral("Move to folder…")), icons::kFolderOpen, false,
       shortcutFor(NoteAction::move)},
      {entryValue(NoteAction::exportMarkdown),
       velmo::tr(QStringLiteral("Экспорт в Markdown"), QStringLiteral("Export to Markdown")), icons::kDownload, false,
       shortcutFor(NoteAction::exportMarkdown)},
      {entryValue(NoteAction::exportPdf), velmo::tr(QStringLiteral("Экспорт в PDF…"), QStringLiteral("Export as PDF…")),
       icons::kPictureAsPdf},
      {entryValue(NoteAction::print), velmo::tr(QStringLiteral("Печать…"), QStringLiteral("Print…")), icons::kPrint},
      {entryValue(NoteAction::history), velmo::tr(QStringLiteral("Версии"), QStringLiteral("History")),
       icons::kHistory},
      {QString(), QString(), Icon{}},
      {entryValue(NoteAction::trash), velmo::tr(QStringLiteral("В корзину"), QStringLiteral("Move to trash")),
       icons::kDeleteOutline, true, shortcutFor(NoteAction::trash)},
  };
  menu_ = new NoteMenu(std::move(entries), this);
  connect(menu_, &NoteMenu::chosen, this, [this](const QString& value) {
    // A value that names no action gives an empty optional, and nothing is emitted.
    if (const std::optional<NoteAction> action = noteActionNamed(value.toStdString())) emit menuChosen(*action);
  });
  // The anchor is 4 pixels below the button's lower right corner: a button of 34 by 34 gives the
  // local point (34, 38), which is then mapped to the screen.
  menu_->popupAt(more_->mapToGlobal(QPoint(more_->width(), more_->height() + 4)));
}

} // namespace velmo
