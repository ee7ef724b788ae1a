#pragma once

#include "core/system/liveness.h"
#include "features/palette/palette_entry.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <memory>
#include <vector>

class QTimer;

namespace velmo {

class NotesSession;
struct Folder;
struct NoteTitle;
struct Task;

// The palette's picture of the vault: every untrashed note, folder and task as a PaletteEntry, ready to match.
// It is kept up to date in the background, so that the palette opens at once however large the vault is: a short
// while after the session changes, the notes are read on another thread and the entries built there too; the
// entries the palette holds stay valid until it lets them go.
class PaletteIndex : public QObject {
  Q_OBJECT

public:
  using Entries = std::shared_ptr<const std::vector<PaletteEntry>>;
  static constexpr int kRefreshDelayMs = 250;

  explicit PaletteIndex(NotesSession& session, QObject* parent = nullptr);
  ~PaletteIndex() override;

  // The latest entries: notes in list order, then folders, then tasks in list order. Empty until the first read.
  Entries entries() const { return entries_; }
  bool isReady() const { return ready_; }
  // Reads again now rather than after the delay.
  void refresh();

  static std::vector<PaletteEntry> entriesOf(const QList<NoteTitle>& notes, const QList<Folder>& folders,
                                             const QList<Task>& tasks);

signals:
  // New entries are in.
  void updated();

private:
  QCoro::Task<> rebuild();

  NotesSession& session_;
  QTimer* delay_;
  Entries entries_;
  bool ready_ = false;
  bool running_ = false;
  bool again_ = false;
  Liveness liveness_;
};

} // namespace velmo
