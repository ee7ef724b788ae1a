#pragma once

#include "core/store/note_version.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace velmo {

class LocalStore;

// Takes the versions of notes at the moments a person could lose what they wrote: the first save after a stretch of
// editing (ten minutes since the note's last version), closing a note that changed while open, a change from another
// device about to replace or merge into an open note, a restore, and a move to the trash. A version says what the
// stored note said at that moment; one identical to the note's newest version is not kept again. Part of the session
// (NotesSession::history), which calls the triggers; the screens read the versions through it.
class NoteHistory : public QObject {
  Q_OBJECT

public:
  using Clock = std::function<Timestamp()>;
  static constexpr qint64 kStretchSecs = 10 * 60;

  NoteHistory(LocalStore& store, QString deviceName, QObject* parent = nullptr);

  // Tests move time along.
  void setClock(Clock clock) { clock_ = std::move(clock); }
  // The name versions taken here carry; the device's own name unless tests give their devices names.
  void setDeviceName(QString name) { device_ = std::move(name); }
  const QString& deviceName() const { return device_; }

  // The triggers. Each is given the note's id before the change is written.
  void beforeSave(const QString& noteId);
  void beforeForeignChange(const QString& noteId);
  void beforeTrash(const QString& noteId);
  void beforeRestore(const QString& noteId);
  // A screen shows the note (calls may nest: two screens of one note); closing the last one takes a version when
  // the note was saved meanwhile.
  void noteOpened(const QString& noteId);
  void noteClosed(const QString& noteId);
  bool isOpen(const QString& noteId) const { return open_.value(noteId) > 0; }

  // Newest first, with what each changed against the one before it.
  QList<VersionEntry> versions(const QString& noteId);
  // None when unknown; a version whose stored parts do not read is recorded in the error log and none as well.
  std::optional<NoteVersion> version(const QString& versionId);

signals:
  // A version of the note was kept on this device (it is to be pushed).
  void versionTaken(const QString& noteId);

private:
  // Keeps what the stored note says now; false when there is nothing new to keep.
  bool take(const QString& noteId);
  Timestamp now() const { return clock_(); }

  LocalStore& store_;
  QString device_;
  Clock clock_;
  QHash<QString, Timestamp> lastAttempt_; // also when the version was not kept: it said the same
  QHash<QString, int> open_;
  QSet<QString> savedWhileOpen_;
};

} // namespace velmo
