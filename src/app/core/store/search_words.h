#pragma once

#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct Fts5Tokenizer;

namespace velmo {

// The tokenizer of the store's full-text tables: FTS5's "unicode61" with its diacritics removed, after ё becomes е
// (unicode61 folds case and Latin diacritics, not the Russian ё, which many people write as е). Declared as
// tokenize='fold unicode61 remove_diacritics 2'. Every connection to the store registers it: FTS5 needs it even to
// read the tables.
void registerFoldTokenizer(sqlite3* db);
inline constexpr std::string_view kFoldTokenizer = "fold unicode61 remove_diacritics 2";

// The words of a text as the full-text index holds them (folded), through the index's own tokenizer, so that the
// vocabulary and the index never disagree about what a word is. One thread at a time uses an object.
class SearchWords {
public:
  // Longer runs (links, hashes, long numbers) are no words to correct a typo towards.
  static constexpr int kMaxWordLength = 40;

  explicit SearchWords(sqlite3* db);
  ~SearchWords();
  SearchWords(const SearchWords&) = delete;
  SearchWords& operator=(const SearchWords&) = delete;

  // Every token of `text`, in order, duplicates included.
  std::vector<std::string> tokens(std::string_view text) const;
  // The distinct tokens of `text` worth keeping in the vocabulary (at least two characters, no more than
  // kMaxWordLength, with a letter), sorted.
  std::vector<std::string> vocabularyWords(std::string_view text) const;
  // One query term folded as the index folds it ("Ёлки" → "елки"); "" when it has no token.
  QString fold(const QString& term) const;

private:
  struct Api;
  std::unique_ptr<Api> api_;
  Fts5Tokenizer* tokenizer_ = nullptr;
};

} // namespace velmo
