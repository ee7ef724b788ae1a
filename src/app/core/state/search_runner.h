#pragma once

#include "core/store/note_search.h"

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace velmo {

// Runs note searches on a thread of its own, newest query wins: start() stops the query in flight, and only the
// result of the last query started is ever delivered, so an older result never replaces a newer one. Queries and
// results stay in memory; nothing of them is logged.
class SearchRunner : public QObject {
  Q_OBJECT

public:
  enum class Kind {
    everything, // notes and tasks with their marks, corrected when misspelt (NoteSearch::find)
    notePicker, // the ids of the notes the note picker lists (NoteSearch::pickNotes), as notes without marks
  };

  explicit SearchRunner(QString storePath, Kind kind = Kind::everything, QObject* parent = nullptr);
  ~SearchRunner() override;

  void start(const QString& query);

signals:
  // On the thread that owns the runner, for the last query started.
  void finished(const QString& query, const SearchResult& found);

private:
  struct Request {
    quint64 generation = 0;
    QString query;
  };

  void run();
  void deliver(quint64 generation, const QString& query, SearchResult found);
  void report(const std::runtime_error& error);

  const QString storePath_;
  const Kind kind_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Request> pending_;    // guarded by mutex_
  std::atomic<bool> stopping_{false}; // set under mutex_, read by the running query too
  std::atomic<quint64> latest_{0};
  std::thread thread_;
};

} // namespace velmo
