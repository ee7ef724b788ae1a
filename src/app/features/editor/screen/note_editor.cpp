/*
 * Puts one note on screen and links its title, tags and text to the NoteSaver that stores them.
 * Edits pass through edited() to the saver, which reads the current texts back through a callback;
 * what the saver loads or merges returns by signals and is patched into the shown text, or
 * replaces it where patching fails. showNoteState() derives the header, trash banner and read-only
 * state from the saver's note, so it has to run after whatever changes that note or the layout.
 * Menu actions that wait for a dialog, or that may close this screen, watch liveness_ before
 * touching members again.
 */
#include "features/editor/screen/note_editor.h"

#include "core/l10n/l10n.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/sync/sync_engine.h"
#include "core/system/launch_detached.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/focus_when_shown.h"
#include "core/ui/text_size_watch.h"
#include "core/ui/v_button.h"
#include "core/ui/v_confirm.h"
#include "core/ui/v_empty_state.h"
#include "core/ui/v_notice.h"
#include "core/ui/v_toast.h"
#include "features/editor/attachments/attachment_actions.h"
#include "features/editor/attachments/attachment_views.h"
#include "features/editor/body/block_editor.h"
#include "features/editor/body/editor_format_bar.h"
#include "features/editor/body/editor_style.h"
#include "features/editor/body/title_field.h"
#include "features/editor/editing/document_patch.h"
#include "features/editor/screen/editor_header.h"
#include "features/editor/screen/move_note_dialog.h"
#include "features/editor/screen/save_timer.h"
#include "features/editor/screen/tag_chips.h"

#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <utility>

namespace velmo {
namespace {

// These three are used twice, for the title box's layout in the constructor and for the height
// summed in fitTitleBox(); both uses must agree, or the box is cut off or leaves a gap.
constexpr int kTitleTop = 28;
constexpr int kTitleBottom = 12;
constexpr int kTagsGap = 8;

} // namespace

// The initializers rely on the order of the members: titleBox_ exists before the title and chips
// placed in it, and title_ and body_ before the saver whose callback reads them. The saver gets
// the member noteId_, as the parameter has been moved from by then.
NoteEditor::NoteEditor(QString noteId, NotesSession& session, NotesNav& nav, QWidget* parent,
                       std::unique_ptr<SaveTimer> saveTimer)
    : QWidget(parent), noteId_(std::move(noteId)), session_(session), nav_(nav),
      header_(new EditorHeader(session.sync(), this)), titleBox_(new QWidget), title_(new TitleField(titleBox_)),
      tags_(new TagChips(titleBox_)), body_(new BlockEditor(this)),
      saver_(
          noteId_, session,
          [this] {
            return NoteEdits{title_->text(), body_->storedText()};
          },
          std::move(saveTimer)) {
  setObjectName(QStringLiteral("note-editor"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(header_);
  stack_ = new QStackedLayout;
  column->addLayout(stack_, 1);

  auto* content = new QWidget(this);
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  contentColumn->setSpacing(0);
  bannerSlot_ = new QVBoxLayout;
  bannerSlot_->setContentsMargins(16, 0, 16, 8);
  contentColumn->addLayout(bannerSlot_);
  headerDivider_ = new QWidget(content);
  headerDivider_->setFixedHeight(1);
  headerDivider_->setStyleSheet(
      QStringLiteral("background: %1;").arg(colors::argb(colors::kDivider).name(QColor::HexArgb)));
  contentColumn->addWidget(headerDivider_);
  formatBar_ = new EditorFormatBar(
      *body_,
      [this](InsertKind kind) {
        // insertHandler_ is looked up at the time of the click, so a handler set after
        // construction is used here too.
        if (insertHandler_ && !closing_) insertHandler_(kind, *body_);
      },
      content);
  contentColumn->addWidget(formatBar_);
  contentColumn->addWidget(body_, 1);
  stack_->addWidget(content);

  missingView_ =
      new VEmptyState(icons::kNote, velmo::tr(QStringLiteral("Заметка не найдена"), QStringLiteral("Note not found")),
                      velmo::tr(QStringLiteral("Возможно, её удалили на другом устройстве."),
                                QStringLiteral("It may have been deleted on another device.")),
                      nullptr, this);
  missingView_->setObjectName(QStringLiteral("editor-missing"));
  // The order of adding matters: the note's content is page 0 and this view page 1, the indexes
  // showNoteState() switches between.
  stack_->addWidget(missingView_);

  auto* titleColumn = new QVBoxLayout(titleBox_);
  titleColumn->setContentsMargins(0, kTitleTop, 0, kTitleBottom);
  titleColumn->setSpacing(kTagsGap);
  titleColumn->addWidget(title_);
  titleColumn->addWidget(tags_);
  tags_->setTagsInUse([this] {
    QStringList names;
    for (const TagCount& tag : session_.tags())
      names << tag.name;
    return names;
  });
  connect(tags_, &TagChips::tagsEdited, &saver_, &NoteSaver::changeTags);
  connect(tags_, &TagChips::heightChanged, this, &NoteEditor::fitTitleBox);

  connect(body_, &BlockEditor::edited, this, &NoteEditor::edited);
  // textChanged also fires when the code itself sets the title, which is why load() and
  // showInPlace() raise loading_ around setText().
  connect(title_, &QLineEdit::textChanged, this, &NoteEditor::edited);
  connect(title_, &QLineEdit::cursorPositionChanged, this, &NoteEditor::edited);
  connect(title_, &TitleField::leaveDown, body_, &BlockEditor::caretToStart);
  connect(body_, &BlockEditor::leftAtTop, this, [this] {
    title_->setFocus(Qt::OtherFocusReason);
    title_->end(false);
  });
  connect(&saver_, &NoteSaver::reloadWanted, this, [this] { keepingView([this] { load(); }); });
  // showInPlace() has already set the merged title even when it returns false, so the fallback
  // only replaces the body. A document that does not parse leaves the body as it is.
  connect(&saver_, &NoteSaver::mergedIn, this, [this](const MergedNote& merged) {
    if (!showInPlace(merged))
      if (const std::optional<NoteDocument> document = NoteDocument::parse(merged.document))
        keepingView([&] { attach(*document); });
  });
  connect(&saver_, &NoteSaver::storedIn, this, [this](const MergedNote& stored) {
    // Read whole only when it cannot be written into what is shown.
    if (!showInPlace(stored)) keepingView([this] { load(); });
  });
  connect(&saver_, &NoteSaver::conflictsMerged, this, &NoteEditor::announceMerge);
  connect(&saver_, &NoteSaver::noteChanged, this, &NoteEditor::showNoteState);
  // The engine reports merges of any note, so those with another id are dropped here.
  connect(&session_.sync(), &SyncEngine::noteMerged, this, [this](const QString& id, int conflicts) {
    if (id == noteId_) announceMerge(conflicts);
  });
  // The edits are flushed first, because leavePage_ may take this screen away.
  connect(header_, &EditorHeader::backRequested, this, [this] {
    flush();
    if (leavePage_) leavePage_();
  });
  connect(header_, &EditorHeader::menuChosen, this, [this](NoteAction action) { runMenuAction(action); });
  body_->setInsertHandler([this](InsertKind kind) {
    if (insertHandler_ && !closing_) insertHandler_(kind, *body_);
  });
  attachments_ = new AttachmentViews(*body_, AttachmentServices::forSession(session_));
  // The default handler, in place until setInsertHandler() replaces it. The services are asked for
  // at each insert, so ones set later through setAttachmentServices() are used.
  insertHandler_ = [this](InsertKind kind, BlockEditor& body) {
    launchDetached(QStringLiteral("pickAndInsert"), pickAndInsert(this, &body, kind, attachments_->services()));
  };
  body_->setMediaHandler([this](const QMimeData& data) {
    DroppedMedia media = DroppedMedia::from(data);
    // Nothing is inserted, and false returned, when the data holds no usable media, the screen is
    // closing or the note cannot be edited. True means that the insert has been started.
    if (media.isEmpty() || closing_ || isReadOnly()) return false;
    launchDetached(QStringLiteral("insertDropped"),
                   insertDropped(this, body_, std::move(media), attachments_->services()));
    return true;
  });

  applyLayout(layoutOf(this));
  // The title, the text's styles and the title box's height all follow the text size.
  whenTextSizeChanges(*this, [this] { applyLayout(layout_); });
  load();
  showNoteState();
  // The title is put into the body's viewport after both were made, which would take it to the end of the Tab
  // order: the header's buttons, then the title, then the text.
  if (QWidget* menu = header_->findChild<QWidget*>(QStringLiteral("note-menu-button")))
    QWidget::setTabOrder(menu, title_);
  QWidget::setTabOrder(title_, body_);
  tags_->setTabAfter(title_);
}

NoteEditor::~NoteEditor() {
  // Raised before the saver closes, so that anything this sets off finds edited(), announceMerge()
  // and the insert handlers already switched off.
  closing_ = true;
  saver_.close();
}

void NoteEditor::setLeavePage(std::function<void()> leave) {
  leavePage_ = std::move(leave);
  // The header is told whether leavePage_ is set, so it must be refreshed when that changes.
  showNoteState();
}

void NoteEditor::setInsertHandler(std::function<void(InsertKind, BlockEditor&)> handler) {
  insertHandler_ = std::move(handler);
}

void NoteEditor::setAttachmentServices(AttachmentServices services) {
  attachments_->setServices(std::move(services));
}

// Fills the screen from the saver. The saver is then told what is shown, with the title read back
// from the field rather than from the note; the document is moved only there, since attach() still
// needs it.
void NoteEditor::load() {
  NoteDocument document = saver_.load();
  loading_ = true;
  title_->setText(saver_.note() ? saver_.note()->title : QString());
  loading_ = false;
  attach(document);
  saver_.loaded(title_->text(), std::move(document));
}

void NoteEditor::attach(const NoteDocument& document) {
  body_->setContent(document);
  // Counts whole replacements of the text; a patch by showInPlace() leaves the number alone.
  ++generation_;
}

void NoteEditor::edited() {
  if (closing_ || loading_) return;
  saver_.edited();
}

void NoteEditor::focusTitle() {
  kit::focusWhenShown(*this, *title_);
}

void NoteEditor::typeIntoBody(const QString& typed) {
  if (isMissing()) return;
  body_->takeKeyboard(typed);
}

void NoteEditor::flush(bool deferred) {
  saver_.flush(deferred);
}

void NoteEditor::keepingView(const std::function<void()>& change) {
  // Keep the caret and the scroll position where the new text allows.
  const int caret = body_->textCursor().position();
  const int scroll = body_->verticalScrollBar()->value();
  change();
  QTextCursor cursor = body_->textCursor();
  cursor.movePosition(QTextCursor::End);
  // The caret is held within the new text: at 120 before, with a new end of 80, it goes to 80. A
  // selection is not restored.
  cursor.setPosition(std::min(caret, cursor.position()));
  body_->setTextCursor(cursor);
  // Set last, so that any scrolling caused by placing the caret is overridden.
  body_->verticalScrollBar()->setValue(scroll);
}

bool NoteEditor::showInPlace(const MergedNote& merged) {
  // What is written here is what the saver holds already, not an edit.
  loading_ = true;
  title_->setText(merged.title);
  // The caret follows the edits around it, but blocks written where it stands go after it.
  QTextCursor caret = body_->textCursor();
  const bool selecting = caret.hasSelection();
  caret.setKeepPositionOnInsert(true);
  const bool patched = patchDocumentText(*body_->document(), merged.shown, merged.document);
  loading_ = false;
  if (!patched) return false;
  // Switched off before the cursor goes back to the body; otherwise the caret would stay put while
  // the person types and the text would grow after it.
  caret.setKeepPositionOnInsert(false);
  // Only the position stays put where text is written at the caret; the anchor moves past that text, and a caret
  // that selected nothing would come back selecting the other device's words.
  if (!selecting) caret.clearSelection();
  body_->setTextCursor(caret);
  return true;
}

void NoteEditor::announceMerge(int conflicts) {
  // A merge without conflicts passes silently. Both the saver's and the sync engine's reports end
  // here.
  if (conflicts == 0 || closing_) return;
  showVToast(this,
             velmo::tr(QStringLiteral("Правки с другого устройства объединены с заметкой, расхождения показаны в ней"),
                       QStringLiteral("Edits from another device were merged into this note; where they "
                                      "differ, both versions are shown")));
}

// Safe to repeat: it brings every part in line with the saver's note, and builds or removes the
// banner only when the note has entered or left the trash.
void NoteEditor::showNoteState() {
  const bool phone = layout_ == VLayout::phone;
  const std::optional<Note>& note = saver_.note();
  const bool trash = note && note->trashedAt.has_value();
  stack_->setCurrentIndex(isMissing() ? 1 : 0);
  if (isMissing() || !note) {
    header_->showMissing(phone, static_cast<bool>(leavePage_));
  } else {
    header_->showNote(*note, phone, static_cast<bool>(leavePage_));
  }
  if (trash && !banner_) {
    auto* restoreButton = new VButton(
        velmo::tr(QStringLiteral("Восстановить"), QStringLiteral("Restore")), [this] { restore(); },
        VButtonKind::glass);
    restoreButton->setCompact(true);
    restoreButton->setObjectName(QStringLiteral("trash-restore"));
    auto* deleteButton = new VButton(
        velmo::tr(QStringLiteral("Удалить навсегда"), QStringLiteral("Delete permanently")),
        [this] { deleteForever(); }, VButtonKind::danger);
    deleteButton->setCompact(true);
    deleteButton->setObjectName(QStringLiteral("trash-delete"));
    banner_ = new VNotice(velmo::tr(QStringLiteral("Заметка в корзине. Её можно только читать — восстановите, чтобы "
                                                   "редактировать."),
                                    QStringLiteral("This note is in the trash. It is read-only — restore it to edit.")),
                          VBadgeTone::warning, QString(), icons::kDeleteOutline, {restoreButton, deleteButton});
    banner_->setObjectName(QStringLiteral("trash-banner"));
    bannerSlot_->addWidget(banner_);
  } else if (!trash && banner_) {
    banner_->hide();
    // The banner holds the Restore button, whose click can lead here through restore(), so it must
    // outlive the current call. It is hidden at once, and clearing banner_ lets a later move to
    // the trash build a new one.
    banner_->deleteLater();
    banner_ = nullptr;
  }
  tags_->showTags(note ? note->tags : QStringList(), isReadOnly());
  headerDivider_->setVisible(!trash);
  formatBar_->setVisible(!isReadOnly());
  body_->setEditable(!isReadOnly());
  title_->setReadOnly(isReadOnly());
}

// The text and the format bar share one inset, 16 px on phones and 40 elsewhere, to stay aligned.
// The title box is measured last, as the title's height depends on the settings made before.
void NoteEditor::applyLayout(VLayout layout) {
  layout_ = layout;
  const bool phone = layout == VLayout::phone;
  title_->setLayoutClass(layout);
  const int textInset = phone ? 16 : 40;
  body_->setEditorStyle(buildEditorStyle(textInset));
  formatBar_->alignWithText(textInset);
  fitTitleBox();
}

void NoteEditor::fitTitleBox() {
  // The chips' own width once the title box has laid them out; the body's before that.
  const int width = tags_->width() > 0 ? tags_->width() : body_->viewport()->width();
  const int tags = tags_->heightForWidth(width);
  // With a field height of 40 and chips of 30 this is 28 + 40 + 8 + 30 + 12 = 118; without chips
  // their gap goes too, leaving 80.
  body_->setHeader(titleBox_, kTitleTop + title_->fieldHeight() + (tags > 0 ? kTagsGap + tags : 0) + kTitleBottom);
}

void NoteEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const VLayout layout = layoutOf(this);
  // Only a change of layout class restyles the editor. The header also depends on the class, hence
  // the second call.
  if (layout != layout_) {
    applyLayout(layout);
    showNoteState();
  }
}

void NoteEditor::hideEvent(QHideEvent* event) {
  flush();
  QWidget::hideEvent(event);
}

QCoro::Task<> NoteEditor::runMenuAction(NoteAction action) {
  // Applies to all entries, so a note that is absent or read-only ignores even export and history.
  if (!saver_.note() || isReadOnly()) co_return;
  switch (action) {
  case NoteAction::pin:
    saver_.togglePin();
    break;
  case NoteAction::move:
    co_await moveToFolder();
    break;
  case NoteAction::exportMarkdown:
  case NoteAction::exportPdf:
  case NoteAction::print:
    flush();
    // Flushing comes first so that the exported note includes the latest edits; the note is
    // checked again because the flush may have changed what the saver holds.
    if (exportHandler_ && saver_.note()) exportHandler_(action, saver_.freshNote());
    break;
  case NoteAction::history:
    flush();
    if (historyHandler_) historyHandler_();
    break;
  case NoteAction::trash:
    moveToTrash();
    break;
  }
}

QCoro::Task<> NoteEditor::moveToFolder() {
  const Liveness::Watch alive = liveness_.watch();
  const Note shown = saver_.freshNote();
  const std::optional<std::optional<QString>> chosen =
      co_await showMoveDialog(this, folderRows(session_.folders()), shown.folderId);
  // `alive` is tested first, since this screen may have been destroyed while the dialog was open
  // and saver_ with it. Cancelling and choosing the folder the note is already in both end here,
  // including "No folder" for a note without one.
  if (!alive || !chosen || *chosen == shown.folderId || !saver_.note()) co_return;
  saver_.moveToFolder(shown, *chosen);
}

void NoteEditor::moveToTrash() {
  const Liveness::Watch alive = liveness_.watch();
  if (!saver_.moveToTrash()) return;
  nav_.openNote(std::nullopt);
  // Opening no note may destroy this screen, so the watch is taken beforehand and checked before
  // any member is used.
  if (alive) leavePageIfPhone();
}

void NoteEditor::leavePageIfPhone() {
  if (layout_ == VLayout::phone && leavePage_) leavePage_();
}

void NoteEditor::restore() {
  if (!saver_.note()) return;
  if (!saver_.restore()) return;
  if (closing_) return;
  // The note is loaded before its state is shown, so that the banner goes and editing returns on
  // the restored text.
  load();
  showNoteState();
}

QCoro::Task<> NoteEditor::deleteForever() {
  const Liveness::Watch alive = liveness_.watch();
  const bool confirmed = co_await showVConfirm(
      this, velmo::tr(QStringLiteral("Удалить навсегда"), QStringLiteral("Delete permanently")),
      velmo::tr(QStringLiteral("Заметка и её вложения будут удалены без возможности восстановления."),
                QStringLiteral("The note and its attachments will be deleted and cannot be restored.")),
      velmo::tr(QStringLiteral("Удалить навсегда?"), QStringLiteral("Delete permanently?")));
  if (!confirmed || !alive || !saver_.note()) co_return;
  // The delete runs first and the watch is read after it, so this also covers a screen destroyed
  // during the delete. A failed delete leaves the note open.
  if (!saver_.deleteForever() || !alive) co_return;
  nav_.openNote(std::nullopt);
  if (alive) leavePageIfPhone();
}

} // namespace velmo
