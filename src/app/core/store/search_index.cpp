#include "core/store/search_index.h"

#include <algorithm>
#include <iterator>
#include <sqlite3.h>
#include <unordered_map>

namespace velmo {
namespace {

// Word ids only grow (AUTOINCREMENT), so a reader that keeps the vocabulary in memory asks only for the newer ones.
constexpr const char* kCreateVocabulary = R"sql(
CREATE TABLE search_words (id INTEGER PRIMARY KEY AUTOINCREMENT, word TEXT NOT NULL UNIQUE, items INTEGER NOT NULL);
)sql";

} // namespace

// One full-text table of items: two text columns after the item's rowid.
struct SearchIndex::Table {
  std::string_view name;
  std::string_view declared; // the columns as declared
  std::string_view first;
  std::string_view second;
  std::string_view fill; // the rows for a table made anew: rowid, then the two columns
};

namespace {

const SearchIndex::Table kNotes{"notes_fts", "id UNINDEXED, title, body", "title", "body", ""};
const SearchIndex::Table kTasks{"tasks_fts", "title, details", "title", "details",
                                "SELECT item, title, coalesce(details, '') FROM task_list WHERE trashed_at IS NULL"};

std::string text(std::string_view piece) {
  return std::string(piece);
}

std::optional<std::string> declaration(SqliteDb& db, std::string_view name) {
  auto q = db.query("SELECT sql FROM sqlite_master WHERE name = ?");
  q->bind(1, name);
  if (!q->step()) return std::nullopt;
  return std::string(q->textView(0));
}

// Makes the table with the fold tokenizer: new and filled, or again from the rows it holds.
void ensureFolding(SqliteDb& db, const SearchIndex::Table& table) {
  const std::optional<std::string> declared = declaration(db, table.name);
  if (declared && declared->find(kFoldTokenizer) != std::string::npos) return;
  const std::string name = text(table.name);
  std::string columns = text(table.declared);
  if (const auto unindexed = columns.find(" UNINDEXED"); unindexed != std::string::npos)
    columns.erase(unindexed, std::string_view(" UNINDEXED").size());
  const std::string create = "CREATE VIRTUAL TABLE " + name + " USING fts5(" + text(table.declared) + ", tokenize='" +
                             text(kFoldTokenizer) + "');\n";
  const std::string insert = "INSERT INTO " + name + "(rowid, " + columns + ") ";
  std::string script;
  if (declared) {
    script = "CREATE TEMP TABLE search_rows AS SELECT rowid AS item, " + columns + " FROM " + name + ";\nDROP TABLE " +
             name + ";\n" + create + insert + "SELECT item, " + columns + " FROM temp.search_rows;\n" +
             "DROP TABLE temp.search_rows;";
  } else {
    script = create;
    if (!table.fill.empty()) script += insert + text(table.fill) + ";";
  }
  db.exec(script.c_str());
}

bool tableExists(SqliteDb& db, std::string_view name) {
  return declaration(db, name).has_value();
}

} // namespace

SearchIndex::SearchIndex(SqliteDb& db) : db_(db), words_(db.handle()) {}

void SearchIndex::migrate() {
  ensureFolding(db_, kNotes);
  ensureFolding(db_, kTasks);
  if (!tableExists(db_, "search_words")) {
    db_.exec(kCreateVocabulary);
    fillVocabulary();
  }
}

std::vector<std::string> SearchIndex::wordsOf(const std::optional<Row>& row) const {
  if (!row) return {};
  // A line feed between the columns: no word spans it.
  return words_.vocabularyWords(row->first + '\n' + row->second);
}

void SearchIndex::fillVocabulary() {
  std::unordered_map<std::string, qint64> counts;
  for (const Table* table : {&kNotes, &kTasks}) {
    auto q = db_.query("SELECT " + text(table->first) + ", " + text(table->second) + " FROM " + text(table->name));
    while (q->step()) {
      for (std::string& word : wordsOf(Row(q->textView(0), q->textView(1))))
        ++counts[std::move(word)];
    }
  }
  auto insert = db_.query("INSERT INTO search_words(word, items) VALUES(?, ?)");
  for (const auto& [word, items] : counts) {
    insert->bind(1, std::string_view(word)).bind(2, items).run();
    insert->reset();
  }
}

std::optional<SearchIndex::Row> SearchIndex::indexed(const Table& table, const QString& id) {
  // A row shares the rowid of its item row. The id column is not indexed, so finding the row by id would scan the
  // whole index on every write and make bulk writes quadratic.
  auto q = db_.query("SELECT " + text(table.first) + ", " + text(table.second) + " FROM " + text(table.name) +
                     " WHERE rowid = (SELECT rowid FROM items WHERE id = ?)");
  q->bind(1, id);
  if (!q->step()) return std::nullopt;
  return Row(q->textView(0), q->textView(1));
}

void SearchIndex::replace(const Table& table, const QString& id, const std::optional<Row>& row) {
  if (deferred_) {
    const auto key = std::make_pair(&table, id);
    auto it = deferred_->find(key);
    if (it == deferred_->end()) it = deferred_->emplace(key, Deferred{indexed(table, id), std::nullopt}).first;
    it->second.wanted = row;
    return;
  }
  const std::optional<Row> before = indexed(table, id);
  // Indexing a long note again costs far more than reading its row back: a save that changes neither title nor
  // text (a to-do ticked, a word made bold, a pin) keeps the row it has.
  if (before == row) return;
  WordCounts counts;
  countWords(before, row, counts);
  writeCounts(counts);
  writeRow(table, id, before, row);
}

void SearchIndex::writeRow(const Table& table, const QString& id, const std::optional<Row>& before,
                           const std::optional<Row>& after) {
  if (before) {
    auto drop = db_.query("DELETE FROM " + text(table.name) + " WHERE rowid = (SELECT rowid FROM items WHERE id = ?)");
    drop->bind(1, id).run();
  }
  if (after) {
    const bool notes = &table == &kNotes;
    auto q = db_.query(notes ? "INSERT INTO notes_fts(rowid, id, title, body) "
                               "VALUES((SELECT rowid FROM items WHERE id = ?1), ?1, ?2, ?3)"
                             : "INSERT INTO tasks_fts(rowid, title, details) "
                               "VALUES((SELECT rowid FROM items WHERE id = ?1), ?2, ?3)");
    q->bind(1, id).bind(2, std::string_view(after->first)).bind(3, std::string_view(after->second)).run();
  }
}

void SearchIndex::countWords(const std::optional<Row>& before, const std::optional<Row>& after,
                             WordCounts& counts) const {
  const std::vector<std::string> old = wordsOf(before);
  const std::vector<std::string> now = wordsOf(after);
  std::vector<std::string> gone;
  std::vector<std::string> added;
  std::set_difference(old.begin(), old.end(), now.begin(), now.end(), std::back_inserter(gone));
  std::set_difference(now.begin(), now.end(), old.begin(), old.end(), std::back_inserter(added));
  for (std::string& word : added)
    ++counts[std::move(word)];
  for (std::string& word : gone)
    --counts[std::move(word)];
}

void SearchIndex::writeCounts(const WordCounts& counts) {
  for (const auto& [word, change] : counts) {
    if (change > 0) {
      auto q = db_.query("INSERT INTO search_words(word, items) VALUES(?1, ?2) "
                         "ON CONFLICT(word) DO UPDATE SET items = items + ?2");
      q->bind(1, std::string_view(word)).bind(2, change).run();
    } else if (change < 0) {
      auto q = db_.query("UPDATE search_words SET items = items + ? WHERE word = ?");
      q->bind(1, change).bind(2, std::string_view(word)).run();
      auto drop = db_.query("DELETE FROM search_words WHERE word = ? AND items <= 0");
      drop->bind(1, std::string_view(word)).run();
    }
  }
}

void SearchIndex::deferWrites() {
  if (!deferred_) deferred_.emplace();
}

void SearchIndex::flushWrites() {
  if (!deferred_) return;
  const auto rows = std::move(*deferred_);
  deferred_.reset();
  WordCounts counts;
  for (const auto& [key, row] : rows)
    if (row.stored != row.wanted) countWords(row.stored, row.wanted, counts);
  // The vocabulary first: the full-text rows then follow one another with nothing in between that would make
  // the tables write out their buffers early.
  writeCounts(counts);
  for (const auto& [key, row] : rows)
    if (row.stored != row.wanted) writeRow(*key.first, key.second, row.stored, row.wanted);
}

void SearchIndex::discardWrites() {
  deferred_.reset();
}

void SearchIndex::putNote(const QString& id, const QString& title, std::string_view plainText) {
  replace(kNotes, id, Row(title.toStdString(), plainText));
}

void SearchIndex::dropNote(const QString& id) {
  replace(kNotes, id, std::nullopt);
}

void SearchIndex::putTask(const Task& task) {
  if (task.trashedAt) {
    dropTask(task.id);
    return;
  }
  replace(kTasks, task.id, Row(task.title.toStdString(), task.details.value_or(QString()).toStdString()));
}

void SearchIndex::dropTask(const QString& id) {
  replace(kTasks, id, std::nullopt);
}

void SearchIndex::clear() {
  deferred_.reset();
  db_.exec("DELETE FROM notes_fts; DELETE FROM tasks_fts; DELETE FROM search_words; "
           "INSERT INTO notes_fts(notes_fts) VALUES('rebuild'); INSERT INTO tasks_fts(tasks_fts) VALUES('rebuild');");
}

} // namespace velmo
