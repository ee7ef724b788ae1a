#include "core/state/search_runner.h"

#include "core/system/app_log.h"

#include <QMetaObject>
#include <stdexcept>
#include <string>

namespace velmo {

SearchRunner::SearchRunner(QString storePath, Kind kind, QObject* parent)
    : QObject(parent), storePath_(std::move(storePath)), kind_(kind), thread_([this] { run(); }) {}

SearchRunner::~SearchRunner() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SearchRunner::start(const QString& query) {
  {
    const std::lock_guard lock(mutex_);
    pending_ = Request{++latest_, query};
  }
  wake_.notify_one();
}

void SearchRunner::run() {
  std::optional<NoteSearch> search;
  for (;;) {
    Request request;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
      if (stopping_) return;
      request = std::move(*pending_);
      pending_.reset();
    }
    const auto stillWanted = [this, generation = request.generation] { return !stopping_ && latest_ == generation; };
    try {
      // Opened on this thread and on first use: the store has made the file and its schema by then.
      if (!search) search.emplace(storePath_);
      if (kind_ == Kind::notePicker) {
        SearchResult picked;
        for (const QString& id : search->pickNotes(request.query, stillWanted)) {
          NoteHit hit;
          hit.id = id;
          picked.notes.append(std::move(hit));
        }
        deliver(request.generation, request.query, std::move(picked));
      } else {
        deliver(request.generation, request.query, search->find(request.query, stillWanted));
        // While nobody waits: what a misspelt query needs, so that the first one does not wait for it.
        search->prepare(stillWanted);
      }
    } catch (const SearchCancelled&) {
      // A newer query is waiting; its result is the one that counts.
    } catch (const SqliteError& error) {
      // Only the code: SQLite's message may quote the query, and nothing of a query is logged.
      report(std::runtime_error("search failed, SQLite result code " + std::to_string(error.code())));
      deliver(request.generation, request.query, {});
    } catch (const std::exception& error) {
      report(std::runtime_error(error.what()));
      deliver(request.generation, request.query, {});
    }
  }
}

void SearchRunner::deliver(quint64 generation, const QString& query, SearchResult found) {
  QMetaObject::invokeMethod(
      this,
      [this, generation, query, found = std::move(found)] {
        if (generation == latest_) emit finished(query, found);
      },
      Qt::QueuedConnection);
}

void SearchRunner::report(const std::runtime_error& error) {
  // Recorded on the owner's thread, where everything else writes the log.
  QMetaObject::invokeMethod(
      this, [error] { AppLog::error(QStringLiteral("SearchRunner"), error); }, Qt::QueuedConnection);
}

} // namespace velmo
