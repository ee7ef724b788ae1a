#include "core/state/note_history.h"

#include "core/store/format_error.h"
#include "core/store/local_store.h"
#include "core/system/app_log.h"

#include <algorithm>

namespace velmo {

NoteHistory::NoteHistory(LocalStore& store, QString deviceName, QObject* parent)
    : QObject(parent), store_(store), device_(std::move(deviceName)), clock_([] { return Timestamp::now(); }) {}

bool NoteHistory::take(const QString& noteId) {
  std::optional<Note> note;
  try {
    note = store_.note(noteId);
  } catch (const FormatError& e) {
    AppLog::error(QStringLiteral("history"), e);
    return false;
  }
  if (!note) return false;
  const Timestamp at = now();
  lastAttempt_.insert(noteId, at);
  // A note nobody has written in yet holds nothing to go back to.
  if (note->title.isEmpty() && note->plainText().isEmpty() && note->doc == Note::emptyDoc()) return false;
  NoteVersion version{.id = newId(),
                      .noteId = noteId,
                      .title = note->title,
                      .doc = std::move(note->doc),
                      .takenAt = at,
                      .device = device_};
  VersionStore& versions = store_.versions();
  if (!versions.addLocal(version)) return false;
  versions.thin(noteId, at);
  emit versionTaken(noteId);
  return true;
}

void NoteHistory::beforeSave(const QString& noteId) {
  if (isOpen(noteId)) savedWhileOpen_.insert(noteId);
  // The stretch is counted from the note's last version, or from the last time one was due and said nothing new,
  // or, for a note without versions, from its creation.
  std::optional<Timestamp> since = store_.versions().newestTime(noteId);
  if (const auto attempt = lastAttempt_.constFind(noteId); attempt != lastAttempt_.constEnd())
    since = since ? std::max(*since, *attempt) : *attempt;
  if (!since) {
    const std::optional<NoteSummary> summary = store_.noteSummary(noteId);
    if (!summary) return; // a note not stored yet has no earlier text
    since = summary->createdAt;
  }
  if (now().micros() - since->micros() >= kStretchSecs * 1'000'000) take(noteId);
}

void NoteHistory::beforeForeignChange(const QString& noteId) {
  if (isOpen(noteId)) take(noteId);
}

void NoteHistory::beforeTrash(const QString& noteId) {
  take(noteId);
}

void NoteHistory::beforeRestore(const QString& noteId) {
  take(noteId);
}

void NoteHistory::noteOpened(const QString& noteId) {
  ++open_[noteId];
}

void NoteHistory::noteClosed(const QString& noteId) {
  const auto it = open_.find(noteId);
  if (it == open_.end()) return;
  if (--*it > 0) return;
  open_.erase(it);
  if (savedWhileOpen_.remove(noteId)) take(noteId);
}

QList<VersionEntry> NoteHistory::versions(const QString& noteId) {
  return store_.versions().list(noteId);
}

std::optional<NoteVersion> NoteHistory::version(const QString& versionId) {
  try {
    return store_.versions().version(versionId);
  } catch (const FormatError& e) {
    AppLog::error(QStringLiteral("history"), e);
    return std::nullopt;
  }
}

} // namespace velmo
