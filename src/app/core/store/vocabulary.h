#pragma once

#include "core/store/sqlite_db.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace velmo {

// The words of the vault as the search index holds them (the store's search_words), copied into memory by a search
// connection, to find the words a misspelt one was meant to be: those within a few edits of it (a character
// substituted, inserted, deleted, or two neighbours swapped), as whole words or as the start of longer ones.
class Vocabulary {
public:
  struct Near {
    QString word;  // a whole word, or for `prefix` the start of one
    int edits = 0; // at least 1
    bool prefix = false;
  };

  // Brings the copy up to date: only words added since the last look are read, unless many have gone since.
  void refresh(SqliteDb& db);

  // Words within `maxEdits` edits of the folded `term` other than the term itself; with `prefixes`, also starts of
  // longer words within that many edits (what a half-typed, misspelt word was heading for).
  std::vector<Near> near(const QString& term, int maxEdits, bool prefixes) const;

  qsizetype size() const { return static_cast<qsizetype>(starts_.size()); }

private:
  void append(SqliteDb& db);

  std::vector<char16_t> chars_;       // every word, one after another
  std::vector<std::uint32_t> starts_; // where each word starts in chars_; it ends where the next starts
  qint64 lastId_ = 0;
  qint64 dataVersion_ = -1;
};

} // namespace velmo
