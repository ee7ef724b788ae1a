#pragma once

#include "core/store/model.h"
#include "core/store/search_words.h"
#include "core/store/sqlite_db.h"

#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmo {

// The store's search tables, written in step with the items: notes_fts holds every note that exists and is not
// trashed (title and plain text), tasks_fts every such task (title and details), and search_words every word of
// them with the number of those items that hold it (the vocabulary a misspelt word is corrected from). A full-text
// row shares the rowid of its item row. Every call runs inside the caller's write.
class SearchIndex {
public:
  explicit SearchIndex(SqliteDb& db);

  // Creates what an older store lacks and fills it from what the store holds; full-text tables made with another
  // tokenizer are made again with this one's, keeping their rows.
  void migrate();

  void putNote(const QString& id, const QString& title, std::string_view plainText);
  void dropNote(const QString& id);
  // A trashed task is dropped.
  void putTask(const Task& task);
  void dropTask(const QString& id);

  // Empties every search table and rebuilds the full-text segments, so that no deleted text stays in them.
  void clear();

  // From deferWrites() on, rows are only noted; flushWrites() writes them all at once, inside the caller's
  // transaction, and discardWrites() forgets them (the transaction rolls back). A bulk write needs this: the
  // full-text tables write out what they buffer at every savepoint after their first change, so rows written one
  // by one between savepoints cost a segment each, and the vocabulary is counted once per word instead of once
  // per word and item.
  void deferWrites();
  void flushWrites();
  void discardWrites();
  bool deferring() const { return deferred_.has_value(); }

  // One of the full-text tables (defined where it is used).
  struct Table;

private:
  // What an item's row holds: its two text columns.
  using Row = std::pair<std::string, std::string>;

  // A row noted while writes are deferred: what the table holds and what it is to hold.
  struct Deferred {
    std::optional<Row> stored;
    std::optional<Row> wanted;
  };
  using WordCounts = std::unordered_map<std::string, qint64>;

  std::optional<Row> indexed(const Table& table, const QString& id);
  // Replaces the item's row of `table` with `row` (none: no row), keeping the vocabulary in step.
  void replace(const Table& table, const QString& id, const std::optional<Row>& row);
  void writeRow(const Table& table, const QString& id, const std::optional<Row>& before,
                const std::optional<Row>& after);
  // Adds to `counts` how the words of `after` change the vocabulary from those of `before` (either may be none).
  void countWords(const std::optional<Row>& before, const std::optional<Row>& after, WordCounts& counts) const;
  void writeCounts(const WordCounts& counts);
  std::vector<std::string> wordsOf(const std::optional<Row>& row) const;
  void fillVocabulary();

  SqliteDb& db_;
  SearchWords words_;
  // Set while writes are deferred; keyed by table and item id.
  std::optional<std::map<std::pair<const Table*, QString>, Deferred>> deferred_;
};

} // namespace velmo
