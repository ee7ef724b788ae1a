#pragma once

#include "core/document/note_document.h"
#include "core/store/model.h"
#include "features/editor/qtext/stored_text_writer.h"
#include "features/editor/screen/save_timer.h"
#include "features/editor/screen/saved_document_text.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmo {

class NotesSession;
struct StoredNoteText;
struct NoteSummary;

// What the screen holds now: the title as typed and the body's stored text.
struct NoteEdits {
  QString title;
  StoredTextWriter::Result body;
};

// A version written elsewhere merged with the edits on screen: the stored text of the document the screen showed
// when the merge was made, and the title and stored document text it shows from now on.
struct MergedNote {
  QString title;
  std::string shown;
  std::string document;
};

// Keeps one open note and its stored version in step. It writes the edits through the session 800 ms after the last
// one, at once when asked (the application hidden, a header action, the screen hidden) and, once the screen is
// going away, as a task right after the current one. A version written elsewhere is told apart by content, never by
// comparing two devices' clocks: with nothing unsaved the screen takes it in place, otherwise it is merged with the
// edits over the version they were made from, and every write names what it was based on. The header's actions (pin,
// tags, move, trash, restore, delete) write through it too, so that none of them overwrites an unsaved edit.
class NoteSaver : public QObject {
  Q_OBJECT

public:
  static constexpr int kSaveDelayMs = 800;

  // `edits` reads the screen's title and body when a save or a merge needs them.
  NoteSaver(QString noteId, NotesSession& session, std::function<NoteEdits()> edits,
            std::unique_ptr<SaveTimer> saveTimer = nullptr, QObject* parent = nullptr);
  ~NoteSaver() override;

  // Reads the note afresh and returns the document to show: a blank one when it does not read, a page without
  // blocks gets an empty paragraph. Any pending save is dropped.
  NoteDocument load();
  // The screen shows `title` and `document` now: they are what the next save compares with.
  void loaded(const QString& title, NoteDocument document);

  // Something was typed or the caret moved: the delayed save starts again.
  void edited();
  // Writes pending edits now, or (deferred) as a task right after the current one.
  void flush(bool deferred = false);
  // The screen goes away: what is unsaved is written after it, and nothing reaches the screen any more.
  void close();

  // The header's actions; false when the session refused the write (the failure is in the error log).
  void togglePin();
  void changeTags(const QStringList& tags);
  bool moveToFolder(const Note& shown, const std::optional<QString>& folderId);
  bool moveToTrash();
  bool restore();
  bool deleteForever();

  // The note the header shows (without its document), none while it is missing.
  const std::optional<Note>& note() const { return note_; }
  // The note as stored now; when it is gone, the one shown, with the document last loaded or saved.
  Note freshNote();
  Note freshNote(const Note& shown);
  bool isDirty() const { return dirty_; }
  bool isMissing() const { return missing_; }
  bool isReadOnly() const;

signals:
  // The note came back after it was missing: the screen loads it again.
  void reloadWanted();
  // The note changed elsewhere while nothing here is unsaved: the screen shows the stored version (`document`)
  // in place of the one it shows (`shown`).
  void storedIn(const MergedNote& stored);
  // A version written elsewhere was merged with unsaved edits; it is saved 800 ms later unless edited meanwhile.
  void mergedIn(const MergedNote& merged);
  // The merge found text changed both ways; both versions are in the note.
  void conflictsMerged(int conflicts);
  // The note shown (header, trash state) or its missing state changed.
  void noteChanged();

private:
  void onSessionChanged();
  void mergeStored(StoredNoteText stored);
  void takeStored(StoredNoteText stored);
  void afterOwnSave(const NoteSummary& saved, const QString& title);
  // Takes over the stored note's fields for the header, keeping the document read at load.
  void showStored(const NoteSummary& stored);
  void rememberSavedTime();

  QString noteId_;
  NotesSession& session_;
  std::function<NoteEdits()> edits_;
  std::unique_ptr<SaveTimer> saveTimer_;

  std::optional<Note> note_;
  bool dirty_ = false;
  bool saving_ = false;
  bool missing_ = false;
  bool closed_ = false;
  SavedDocumentText lastSavedDocument_;
  QString lastSavedTitle_;
  Timestamp knownModified_;
  qint64 lastSeenRevision_ = 0;
};

} // namespace velmo
