#include "features/editor/screen/note_saver.h"

#include "core/document/block_nodes.h"
#include "core/document/document_merge.h"
#include "core/l10n/l10n.h"
#include "core/state/notes_session.h"
#include "core/store/local_store.h"
#include "core/store/note_summary.h"
#include "core/system/app_log.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <memory>
#include <utility>

namespace velmo {
namespace {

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

Json noteItem(const QString& title, Json doc) {
  return Json{{"title", title.toStdString()}, {"doc", std::move(doc)}};
}

// The title and document text as the merge takes them; none when the text does not read.
std::optional<Json> parsedItem(const QString& title, const std::string& documentText) {
  try {
    return noteItem(title, Json::parse(documentText));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string localLabel() {
  return velmo::tr(QStringLiteral("Это устройство:"), QStringLiteral("This device:")).toStdString();
}

// Mine and theirs merged over base; none when a document does not read.
std::optional<NoteMerge> mergeItems(const std::optional<Json>& base, const std::optional<Json>& mine,
                                    const Json& theirs) {
  if (!base || !mine) return std::nullopt;
  try {
    return mergeNoteItem(*base, *mine, theirs, localLabel());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The same for texts: compared block by block as texts where they can be, read whole otherwise.
std::optional<NoteTextMerge> mergeTexts(const QString& baseTitle, const std::string& base, const QString& mineTitle,
                                        const std::string& mine, const QString& theirsTitle,
                                        const std::string& theirs) {
  if (std::optional<NoteTextMerge> merged =
          mergeNoteText({baseTitle.toStdString(), base}, {mineTitle.toStdString(), mine},
                        {theirsTitle.toStdString(), theirs}, localLabel()))
    return merged;
  std::optional<Json> theirsItem = parsedItem(theirsTitle, theirs);
  if (!theirsItem) return std::nullopt;
  std::optional<NoteMerge> merged = mergeItems(parsedItem(baseTitle, base), parsedItem(mineTitle, mine), *theirsItem);
  if (!merged) return std::nullopt;
  return NoteTextMerge{merged->item["title"].get<std::string>(), merged->item["doc"].dump(), merged->conflicts};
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
      if (std::optional<NoteMerge> merged =
              mergeItems(parsedItem(base.title, base.document), parsedItem(title, body.json),
                         noteItem(current->title, current->doc))) {
        current->title = QString::fromStdString(merged->item["title"].get<std::string>());
        current->doc = std::move(merged->item["doc"]);
        recordFailure(QStringLiteral("editor.save"), [&] { session.saveNote(std::move(*current)); });
        return;
      }
    }
  }
  writeNote(session, withoutDocument(*stored), title, body);
}

// The note's document to show: a repaired or blank one reaches storage only with the next save. The stored one is
// taken apart rather than copied; the text of what the editor shows stands for it from here (see freshNote).
NoteDocument takeDocument(std::optional<Note>& note) {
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

} // namespace

NoteSaver::NoteSaver(QString noteId, NotesSession& session, std::function<NoteEdits()> edits,
                     std::unique_ptr<SaveTimer> saveTimer, QObject* parent)
    : QObject(parent), noteId_(std::move(noteId)), session_(session), edits_(std::move(edits)),
      saveTimer_(saveTimer ? std::move(saveTimer) : std::make_unique<QtSaveTimer>()) {
  connect(&session_, &NotesSession::changed, this, &NoteSaver::onSessionChanged);
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) flush();
  });
  connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] { flush(); });
}

NoteSaver::~NoteSaver() = default;

bool NoteSaver::isReadOnly() const {
  return missing_ || !note_ || note_->trashedAt.has_value();
}

NoteDocument NoteSaver::load() {
  saveTimer_->cancel();
  note_ = session_.note(noteId_);
  missing_ = !note_;
  lastSeenRevision_ = session_.changeCount();
  dirty_ = false;
  knownModified_ = note_ ? note_->updatedAt : Timestamp();
  return takeDocument(note_);
}

void NoteSaver::loaded(const QString& title, NoteDocument document) {
  lastSavedTitle_ = title;
  // The text of the attached document itself: reading the whole editor back here would double the opening time,
  // and the conversion into the editor and back keeps every block the program reads and writes unchanged. It is
  // written once the note is on screen, or by the first flush if that comes first.
  lastSavedDocument_.setDocument(std::move(document));
  QTimer::singleShot(0, this, [this] { lastSavedDocument_.text(); });
}

void NoteSaver::edited() {
  if (closed_ || isReadOnly()) return;
  dirty_ = true;
  saveTimer_->start(kSaveDelayMs, [this] { flush(); });
}

void NoteSaver::close() {
  closed_ = true;
  flush(true);
}

void NoteSaver::flush(bool deferred) {
  saveTimer_->cancel();
  if (!dirty_) return;
  const std::optional<NoteSummary> stored = session_.noteSummary(noteId_);
  if (stored && !stored->trashedAt) {
    NoteEdits edits = edits_();
    if (edits.body.json != lastSavedDocument_.text() || edits.title != lastSavedTitle_) {
      SaveBase base{lastSavedTitle_, lastSavedDocument_.text(), lastSeenRevision_};
      lastSavedDocument_.setText(edits.body.json);
      lastSavedTitle_ = edits.title;
      dirty_ = false;
      if (deferred) {
        QTimer::singleShot(0, &session_,
                           [session = &session_, id = noteId_, edits = std::move(edits), base = std::move(base)] {
                             writeLater(*session, id, edits.title, edits.body, base);
                           });
      } else {
        saving_ = true;
        const bool written = writeNote(session_, withoutDocument(*stored), edits.title, edits.body);
        saving_ = false;
        if (written) afterOwnSave(*stored, edits.title);
      }
      return;
    }
  }
  dirty_ = false;
}

void NoteSaver::afterOwnSave(const NoteSummary& saved, const QString& title) {
  // The session stamped the note just now; reading the note back only for its time would cost a query, so the
  // time taken right after the write stands for it.
  knownModified_ = Timestamp::now();
  showStored(saved);
  note_->updatedAt = knownModified_;
  note_->title = title;
  lastSeenRevision_ = session_.changeCount();
  emit noteChanged();
}

void NoteSaver::showStored(const NoteSummary& stored) {
  Note shown = withoutDocument(stored);
  // The header needs no document; freshNote() supplies one to the header actions when the stored note is gone.
  if (note_) shown.doc = std::move(note_->doc);
  note_ = std::move(shown);
}

void NoteSaver::onSessionChanged() {
  if (saving_ || closed_) return;
  if (session_.changeCount() == lastSeenRevision_) return;
  lastSeenRevision_ = session_.changeCount();
  const std::optional<NoteSummary> stored = session_.noteSummary(noteId_);
  if (!stored) {
    if (missing_) return;
    missing_ = true;
    note_.reset();
    emit noteChanged();
    return;
  }
  // Whether the note changed is told by its content, never by comparing clocks: a change made on another device
  // may carry an older time than the last edit here. An unchanged time is the cheap sign that nothing happened.
  std::optional<StoredNoteText> current;
  if (!missing_ && stored->updatedAt != knownModified_) {
    current = session_.noteText(noteId_);
    if (current && current->document == lastSavedDocument_.text() && current->note.title == lastSavedTitle_) {
      knownModified_ = stored->updatedAt;
      current.reset();
    }
  }
  if (missing_) {
    emit reloadWanted();
    emit noteChanged();
    return;
  }
  if (current) {
    if (dirty_ || saveTimer_->pending()) {
      mergeStored(std::move(*current));
    } else {
      takeStored(std::move(*current));
    }
  }
  showStored(*stored);
  emit noteChanged();
}

void NoteSaver::takeStored(StoredNoteText stored) {
  // Nothing here is unsaved: the screen takes the stored version as it is, written into what it shows.
  std::string shown = lastSavedDocument_.text();
  lastSavedDocument_.setText(stored.document);
  lastSavedTitle_ = stored.note.title;
  knownModified_ = stored.note.updatedAt;
  emit storedIn(MergedNote{stored.note.title, std::move(shown), std::move(stored.document)});
}

void NoteSaver::mergeStored(StoredNoteText stored) {
  // Unsaved edits meet a version written elsewhere: both go into the editor, over the base they were made from,
  // and the stored version becomes the base of the next save.
  NoteEdits edits = edits_();
  std::optional<NoteTextMerge> merged = mergeTexts(lastSavedTitle_, lastSavedDocument_.text(), edits.title,
                                                   edits.body.json, stored.note.title, stored.document);
  lastSavedDocument_.setText(std::move(stored.document));
  lastSavedTitle_ = stored.note.title;
  knownModified_ = stored.note.updatedAt;
  // A document that does not read keeps the text on screen; it goes over the stored one with the next save.
  if (merged) {
    emit mergedIn(
        MergedNote{QString::fromStdString(merged->title), std::move(edits.body.json), std::move(merged->doc)});
    emit conflictsMerged(merged->conflicts);
  }
  dirty_ = true;
  saveTimer_->start(kSaveDelayMs, [this] { flush(); });
}

Note NoteSaver::freshNote() {
  return freshNote(note_ ? *note_ : Note{});
}

Note NoteSaver::freshNote(const Note& shown) {
  if (std::optional<Note> stored = session_.note(noteId_)) return std::move(*stored);
  Note fallback = shown;
  if (fallback.doc.is_null()) fallback.doc = Json::parse(lastSavedDocument_.text());
  return fallback;
}

void NoteSaver::rememberSavedTime() {
  if (const std::optional<Note> saved = session_.note(noteId_)) knownModified_ = saved->updatedAt;
}

void NoteSaver::togglePin() {
  flush();
  Note note = freshNote();
  note.pinned = !note.pinned;
  if (!recordFailure(QStringLiteral("editor.pin"), [&] { session_.saveNote(note); })) return;
  rememberSavedTime();
}

void NoteSaver::changeTags(const QStringList& tags) {
  if (!note_ || isReadOnly()) return;
  flush();
  Note note = freshNote();
  note.tags = tags;
  if (!recordFailure(QStringLiteral("editor.tags"), [&] { session_.saveNote(note); })) return;
  rememberSavedTime();
}

bool NoteSaver::moveToFolder(const Note& shown, const std::optional<QString>& folderId) {
  flush();
  Note note = freshNote(shown);
  note.folderId = folderId;
  if (!recordFailure(QStringLiteral("editor.move"), [&] { session_.saveNote(note); })) return false;
  rememberSavedTime();
  return true;
}

bool NoteSaver::moveToTrash() {
  flush();
  return recordFailure(QStringLiteral("editor.trash"), [&] { session_.trashNote(freshNote()); });
}

bool NoteSaver::restore() {
  return recordFailure(QStringLiteral("editor.restore"), [&] { session_.restoreNote(freshNote()); });
}

bool NoteSaver::deleteForever() {
  saveTimer_->cancel();
  dirty_ = false;
  return recordFailure(QStringLiteral("editor.delete"), [&] { session_.deleteNoteForever(freshNote()); });
}

} // namespace velmo
