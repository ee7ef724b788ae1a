#include "features/editor/screen/note_editor.h"

#include "core/document/block_nodes.h"
#include "core/document/document_merge.h"
#include "core/l10n/l10n.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/sync/sync_engine.h"
#include "core/system/app_log.h"
#include "core/system/launch_detached.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/focus_when_shown.h"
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

#include <QGuiApplication>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace velmo {
namespace {

constexpr int kTitleTop = 28;
constexpr int kTitleBottom = 12;

// Runs one write through the session. A failure is kept off the screen but goes to the error log under `tag`;
// false then comes back and the caller leaves the screen as it is.
template <typename Write> bool recordFailure(const QString& tag, Write&& write) {
  try {
    std::forward<Write>(write)();
  } catch (const std::exception& error) {
    AppLog::error(tag, error);
    return false;
  }
  return true;
}

// Writes title and body into `note` through the session; false when the write failed. The text then stays in the
// editor, and the same content is written again only once it changes.
bool writeNote(NotesSession& session, Note note, const QString& title, const StoredTextWriter::Result& body) {
  note.title = title;
  return recordFailure(QStringLiteral("editor.save"),
                       [&] { session.saveNote(std::move(note), body.json, body.plainText); });
}

// Everything of a stored note but its document, which a write replaces anyway: reading it from the list row
// spares decoding the whole stored document on every save.
Note withoutDocument(const NoteSummary& stored) {
  Note note;
  note.id = stored.id;
  note.title = stored.title;
  note.folderId = stored.folderId;
  note.pinned = stored.pinned;
  note.tags = stored.tags;
  note.createdAt = stored.createdAt;
  note.updatedAt = stored.updatedAt;
  note.trashedAt = stored.trashedAt;
  return note;
}

// What a save was made from: the title and document text last loaded or saved, and the session's change count
// when the editor last looked.
struct SaveBase {
  QString title;
  std::string document;
  qint64 seenRevision = 0;
};

// The edits (`title`, `documentText`) merged with `stored`, written elsewhere, over `base`. None when a document
// does not read.
std::optional<NoteMerge> mergeEdits(const SaveBase& base, const QString& title, const std::string& documentText,
                                    const Note& stored) {
  const auto item = [](const QString& itemTitle, Json doc) {
    return Json{{"title", itemTitle.toStdString()}, {"doc", std::move(doc)}};
  };
  try {
    return mergeNoteItem(item(base.title, Json::parse(base.document)), item(title, Json::parse(documentText)),
                         item(stored.title, stored.doc),
                         velmo::tr(QStringLiteral("Это устройство:"), QStringLiteral("This device:")).toStdString());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The same after the screen is gone: only the captured values are used, and a note that went away or into the
// trash meanwhile is left alone. A version written elsewhere after the editor last looked is merged, not overwritten.
void writeLater(NotesSession& session, const QString& noteId, const QString& title,
                const StoredTextWriter::Result& body, const SaveBase& base) {
  const std::optional<NoteSummary> stored = session.noteSummary(noteId);
  if (!stored || stored->trashedAt) return;
  if (session.changeCount() != base.seenRevision) {
    std::optional<Note> current = session.note(noteId);
    if (current && (current->doc.dump() != base.document || current->title != base.title)) {
      if (std::optional<NoteMerge> merged = mergeEdits(base, title, body.json, *current)) {
        current->title = QString::fromStdString(merged->item["title"].get<std::string>());
        current->doc = std::move(merged->item["doc"]);
        recordFailure(QStringLiteral("editor.save"), [&] { session.saveNote(std::move(*current)); });
        return;
      }
    }
  }
  writeNote(session, withoutDocument(*stored), title, body);
}

} // namespace

void SavedDocumentText::setDocument(NoteDocument document) {
  pending_ = std::move(document);
  text_.clear();
}

void SavedDocumentText::setText(std::string text) {
  pending_.reset();
  text_ = std::move(text);
}

const std::string& SavedDocumentText::text() {
  if (pending_) {
    text_ = pending_->toText();
    pending_.reset();
  }
  return text_;
}

NoteEditor::NoteEditor(QString noteId, NotesSession& session, NotesNav& nav, QWidget* parent,
                       std::unique_ptr<SaveTimer> saveTimer)
    : QWidget(parent), noteId_(std::move(noteId)), session_(session), nav_(nav),
      saveTimer_(saveTimer ? std::move(saveTimer) : std::make_unique<QtSaveTimer>()),
      header_(new EditorHeader(session.sync(), this)), titleBox_(new QWidget), title_(new TitleField(titleBox_)),
      body_(new BlockEditor(this)) {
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
  stack_->addWidget(missingView_);

  auto* titleColumn = new QVBoxLayout(titleBox_);
  titleColumn->setContentsMargins(0, kTitleTop, 0, kTitleBottom);
  titleColumn->addWidget(title_);

  connect(body_, &BlockEditor::edited, this, &NoteEditor::edited);
  connect(title_, &QLineEdit::textChanged, this, &NoteEditor::edited);
  connect(title_, &QLineEdit::cursorPositionChanged, this, &NoteEditor::edited);
  connect(title_, &TitleField::leaveDown, body_, &BlockEditor::caretToStart);
  connect(body_, &BlockEditor::leftAtTop, this, [this] {
    title_->setFocus(Qt::OtherFocusReason);
    title_->end(false);
  });
  connect(&session_, &NotesSession::changed, this, &NoteEditor::onSessionChanged);
  connect(&session_.sync(), &SyncEngine::noteMerged, this, [this](const QString& id, int conflicts) {
    if (id == noteId_) announceMerge(conflicts);
  });
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) flush();
  });
  connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] { flush(); });
  connect(header_, &EditorHeader::backRequested, this, [this] {
    flush();
    if (leavePage_) leavePage_();
  });
  connect(header_, &EditorHeader::menuChosen, this, [this](const QString& value) { runMenuAction(value); });
  body_->setInsertHandler([this](InsertKind kind) {
    if (insertHandler_ && !closing_) insertHandler_(kind, *body_);
  });
  attachments_ = new AttachmentViews(*body_, AttachmentServices::forSession(session_));
  insertHandler_ = [this](InsertKind kind, BlockEditor& body) {
    launchDetached(QStringLiteral("pickAndInsert"), pickAndInsert(this, &body, kind, attachments_->services()));
  };
  body_->setMediaHandler([this](const QMimeData& data) {
    DroppedMedia media = DroppedMedia::from(data);
    if (media.isEmpty() || closing_ || isReadOnly()) return false;
    launchDetached(QStringLiteral("insertDropped"),
                   insertDropped(this, body_, std::move(media), attachments_->services()));
    return true;
  });

  applyLayout(layoutOf(this));
  load();
  showNoteState();
  // The title is put into the body's viewport after both were made, which would take it to the end of the Tab
  // order: the header's buttons, then the title, then the text.
  if (QWidget* menu = header_->findChild<QWidget*>(QStringLiteral("note-menu-button")))
    QWidget::setTabOrder(menu, title_);
  QWidget::setTabOrder(title_, body_);
}

NoteEditor::~NoteEditor() {
  closing_ = true;
  flush(true);
}

bool NoteEditor::isReadOnly() const {
  return missing_ || !note_ || note_->trashedAt.has_value();
}

void NoteEditor::setLeavePage(std::function<void()> leave) {
  leavePage_ = std::move(leave);
  showNoteState();
}

void NoteEditor::setInsertHandler(std::function<void(InsertKind, BlockEditor&)> handler) {
  insertHandler_ = std::move(handler);
}

void NoteEditor::setAttachmentServices(AttachmentServices services) {
  attachments_->setServices(std::move(services));
}

void NoteEditor::load() {
  saveTimer_->cancel();
  note_ = session_.note(noteId_);
  missing_ = !note_;
  lastSeenRevision_ = session_.changeCount();
  dirty_ = false;
  NoteDocument document = parse(note_);
  loading_ = true;
  title_->setText(note_ ? note_->title : QString());
  loading_ = false;
  lastSavedTitle_ = title_->text();
  knownModified_ = note_ ? note_->updatedAt : Timestamp();
  attach(document);
  // The text of the attached document itself: reading the whole editor back here would double the opening time,
  // and the conversion into the editor and back keeps every block the program reads and writes unchanged. It is
  // written once the note is on screen, or by the first flush if that comes first.
  lastSavedDocument_.setDocument(std::move(document));
  QTimer::singleShot(0, this, [this] { lastSavedDocument_.text(); });
}

NoteDocument NoteEditor::parse(std::optional<Note>& note) const {
  // A repaired or blank document reaches storage only with the next save. The stored one is taken apart rather
  // than copied; the text of what the editor shows stands for it from here (see freshNote).
  std::optional<NoteDocument> document;
  try {
    document = note ? NoteDocument::fromJson(std::move(note->doc)) : emptyNoteDocument();
  } catch (const std::exception&) {
    document.reset();
  }
  if (note) note->doc = nullptr;
  if (!document) return emptyNoteDocument();
  if (document->root.children.empty()) document->root.children.push_back(paragraphNode());
  return std::move(*document);
}

void NoteEditor::attach(const NoteDocument& document) {
  body_->setContent(document);
  ++generation_;
}

void NoteEditor::edited() {
  if (closing_ || loading_ || isReadOnly()) return;
  dirty_ = true;
  saveTimer_->start(kSaveDelayMs, [this] { flush(); });
}

void NoteEditor::focusTitle() {
  kit::focusWhenShown(*this, *title_);
}

void NoteEditor::typeIntoBody(const QString& typed) {
  if (missing_) return;
  body_->takeKeyboard(typed);
}

void NoteEditor::flush(bool deferred) {
  saveTimer_->cancel();
  if (!dirty_) return;
  const std::optional<NoteSummary> stored = session_.noteSummary(noteId_);
  if (stored && !stored->trashedAt) {
    const QString title = title_->text();
    StoredTextWriter::Result body = body_->storedText();
    if (body.json != lastSavedDocument_.text() || title != lastSavedTitle_) {
      SaveBase base{lastSavedTitle_, lastSavedDocument_.text(), lastSeenRevision_};
      lastSavedDocument_.setText(body.json);
      lastSavedTitle_ = title;
      dirty_ = false;
      if (deferred) {
        QTimer::singleShot(0, &session_,
                           [session = &session_, id = noteId_, title, body = std::move(body), base = std::move(base)] {
                             writeLater(*session, id, title, body, base);
                           });
      } else {
        saving_ = true;
        const bool written = writeNote(session_, withoutDocument(*stored), title, body);
        saving_ = false;
        if (written) afterOwnSave(*stored);
      }
      return;
    }
  }
  dirty_ = false;
}

void NoteEditor::afterOwnSave(const NoteSummary& saved) {
  // The session stamped the note just now; reading the note back only for its time would cost a query, so the
  // time taken right after the write stands for it.
  knownModified_ = Timestamp::now();
  showStored(saved);
  note_->updatedAt = knownModified_;
  note_->title = title_->text();
  lastSeenRevision_ = session_.changeCount();
  showNoteState();
}

void NoteEditor::showStored(const NoteSummary& stored) {
  Note shown = withoutDocument(stored);
  // The header needs no document; freshNote() supplies one to the header actions when the stored note is gone.
  if (note_) shown.doc = std::move(note_->doc);
  note_ = std::move(shown);
}

void NoteEditor::onSessionChanged() {
  if (saving_ || closing_) return;
  if (session_.changeCount() == lastSeenRevision_) return;
  lastSeenRevision_ = session_.changeCount();
  const std::optional<NoteSummary> stored = session_.noteSummary(noteId_);
  if (!stored) {
    if (missing_) return;
    missing_ = true;
    note_.reset();
    showNoteState();
    return;
  }
  // Whether the note changed is told by its content, never by comparing clocks: a change made on another device
  // may carry an older time than the last edit here. An unchanged time is the cheap sign that nothing happened.
  std::optional<Note> current;
  if (!missing_ && stored->updatedAt != knownModified_) {
    current = session_.note(noteId_);
    if (current && current->doc.dump() == lastSavedDocument_.text() && current->title == lastSavedTitle_) {
      knownModified_ = stored->updatedAt;
      current.reset();
    }
  }
  if (missing_ || (current && !dirty_ && !saveTimer_->pending())) {
    keepingView([this] { load(); });
    showNoteState();
    return;
  }
  if (current) mergeStored(std::move(*current));
  showStored(*stored);
  showNoteState();
}

void NoteEditor::keepingView(const std::function<void()>& change) {
  // Keep the caret and the scroll position where the new text allows.
  const int caret = body_->textCursor().position();
  const int scroll = body_->verticalScrollBar()->value();
  change();
  QTextCursor cursor = body_->textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.setPosition(std::min(caret, cursor.position()));
  body_->setTextCursor(cursor);
  body_->verticalScrollBar()->setValue(scroll);
}

void NoteEditor::mergeStored(Note stored) {
  // Unsaved edits meet a version written elsewhere: both go into the editor, over the base they were made from,
  // and the stored version becomes the base of the next save.
  const std::string storedText = stored.doc.dump();
  const std::string shownText = body_->storedText().json;
  std::optional<NoteMerge> merged =
      mergeEdits({lastSavedTitle_, lastSavedDocument_.text(), lastSeenRevision_}, title_->text(), shownText, stored);
  lastSavedDocument_.setText(storedText);
  lastSavedTitle_ = stored.title;
  knownModified_ = stored.updatedAt;
  // A document that does not read keeps the text on screen; it goes over the stored one with the next save.
  if (merged) {
    std::optional<NoteDocument> document = NoteDocument::fromJson(std::move(merged->item["doc"]));
    if (document) {
      loading_ = true;
      title_->setText(QString::fromStdString(merged->item["title"].get<std::string>()));
      loading_ = false;
      // Only what changed, as one undoable edit; a full reload where the blocks do not allow that.
      const std::optional<NoteDocument> shown = NoteDocument::parse(shownText);
      // The caret follows the edits around it, but blocks written where it stands go after it.
      QTextCursor caret = body_->textCursor();
      const bool selecting = caret.hasSelection();
      caret.setKeepPositionOnInsert(true);
      if (shown && patchDocument(*body_->document(), *shown, *document)) {
        caret.setKeepPositionOnInsert(false);
        // Only the position stays put where text is written at the caret; the anchor moves past that text, and a
        // caret that selected nothing would come back selecting the other device's words.
        if (!selecting) caret.clearSelection();
        body_->setTextCursor(caret);
      } else {
        keepingView([&] { attach(*document); });
      }
    }
    announceMerge(merged->conflicts);
  }
  dirty_ = true;
  saveTimer_->start(kSaveDelayMs, [this] { flush(); });
}

void NoteEditor::announceMerge(int conflicts) {
  if (conflicts == 0 || closing_) return;
  showVToast(this,
             velmo::tr(QStringLiteral("Правки с другого устройства объединены с заметкой, расхождения показаны в ней"),
                       QStringLiteral("Edits from another device were merged into this note; where they "
                                      "differ, both versions are shown")));
}

void NoteEditor::showNoteState() {
  const bool phone = layout_ == VLayout::phone;
  const bool trash = note_ && note_->trashedAt.has_value();
  stack_->setCurrentIndex(missing_ ? 1 : 0);
  if (missing_ || !note_) {
    header_->showMissing(phone, static_cast<bool>(leavePage_));
  } else {
    header_->showNote(*note_, phone, static_cast<bool>(leavePage_));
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
    banner_->deleteLater();
    banner_ = nullptr;
  }
  headerDivider_->setVisible(!trash);
  formatBar_->setVisible(!isReadOnly());
  body_->setEditable(!isReadOnly());
  title_->setReadOnly(isReadOnly());
}

void NoteEditor::applyLayout(VLayout layout) {
  layout_ = layout;
  const bool phone = layout == VLayout::phone;
  title_->setLayoutClass(layout);
  const int textInset = phone ? 16 : 40;
  body_->setEditorStyle(buildEditorStyle(textInset));
  formatBar_->alignWithText(textInset);
  body_->setHeader(titleBox_, kTitleTop + title_->fieldHeight() + kTitleBottom);
}

void NoteEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const VLayout layout = layoutOf(this);
  if (layout != layout_) {
    applyLayout(layout);
    showNoteState();
  }
}

void NoteEditor::hideEvent(QHideEvent* event) {
  flush();
  QWidget::hideEvent(event);
}

Note NoteEditor::freshNote(const Note& shown) {
  if (std::optional<Note> stored = session_.note(noteId_)) return std::move(*stored);
  Note fallback = shown;
  if (fallback.doc.is_null()) fallback.doc = Json::parse(lastSavedDocument_.text());
  return fallback;
}

QCoro::Task<> NoteEditor::runMenuAction(QString value) {
  if (!note_ || isReadOnly()) co_return;
  if (value == QLatin1String("pin")) {
    togglePin();
  } else if (value == QLatin1String("move")) {
    co_await moveToFolder();
  } else if (value == QLatin1String("export")) {
    flush();
    if (exportHandler_ && note_) exportHandler_(freshNote(*note_));
  } else if (value == QLatin1String("trash")) {
    moveToTrash();
  }
}

void NoteEditor::togglePin() {
  flush();
  Note note = freshNote(*note_);
  note.pinned = !note.pinned;
  if (!recordFailure(QStringLiteral("editor.pin"), [&] { session_.saveNote(note); })) return;
  if (const std::optional<Note> saved = session_.note(noteId_)) knownModified_ = saved->updatedAt;
}

QCoro::Task<> NoteEditor::moveToFolder() {
  const Liveness::Watch alive = liveness_.watch();
  const Note shown = freshNote(*note_);
  const std::optional<std::optional<QString>> chosen =
      co_await showMoveDialog(this, folderRows(session_.folders()), shown.folderId);
  if (!alive || !chosen || *chosen == shown.folderId || !note_) co_return;
  flush();
  Note note = freshNote(shown);
  note.folderId = *chosen;
  if (!recordFailure(QStringLiteral("editor.move"), [&] { session_.saveNote(note); })) co_return;
  if (const std::optional<Note> saved = session_.note(noteId_)) knownModified_ = saved->updatedAt;
}

void NoteEditor::moveToTrash() {
  flush();
  const Liveness::Watch alive = liveness_.watch();
  if (!recordFailure(QStringLiteral("editor.trash"), [&] { session_.trashNote(freshNote(*note_)); })) return;
  nav_.openNote(std::nullopt);
  if (alive) leavePageIfPhone();
}

void NoteEditor::leavePageIfPhone() {
  if (layout_ == VLayout::phone && leavePage_) leavePage_();
}

void NoteEditor::restore() {
  if (!note_) return;
  if (!recordFailure(QStringLiteral("editor.restore"), [&] { session_.restoreNote(freshNote(*note_)); })) return;
  if (closing_) return;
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
  if (!confirmed || !alive || !note_) co_return;
  saveTimer_->cancel();
  dirty_ = false;
  const bool deleted =
      recordFailure(QStringLiteral("editor.delete"), [&] { session_.deleteNoteForever(freshNote(*note_)); });
  if (!deleted || !alive) co_return;
  nav_.openNote(std::nullopt);
  if (alive) leavePageIfPhone();
}

} // namespace velmo
