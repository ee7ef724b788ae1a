/*
 * Supplies the "fold" FTS5 tokenizer and a way to run it outside a table. The tokenizer wraps
 * another one, replaces ё with е in the input and passes everything else through.
 * registerFoldTokenizer() must have run on a connection before a SearchWords is built on it,
 * because the constructor looks the tokenizer up by name. SearchWords then collects tokens through
 * a callback, and its vocabulary and term folding are both built on that one list.
 */
#include "core/store/search_words.h"

#include "core/store/sqlite_db.h"

#include <QString>
#include <algorithm>
#include <memory>
#include <sqlite3.h>

namespace velmo {
namespace {

// The FTS5 registration API of a connection.
fts5_api* fts5Of(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) == SQLITE_OK) {
    // FTS5 hands out its API by writing to a pointer bound under exactly this type name; with any
    // other name `api` would stay null.
    sqlite3_bind_pointer(stmt, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
  }
  sqlite3_finalize(stmt);
  if (api == nullptr) throw SqliteError(SQLITE_ERROR, "this SQLite has no FTS5");
  return api;
}

// An instance of the fold tokenizer: the tokenizer it wraps, created with the remaining arguments.
struct FoldInstance {
  fts5_tokenizer next{};
  Fts5Tokenizer* nextInstance = nullptr;
};

int foldCreate(void* context, const char** args, int argCount, Fts5Tokenizer** out) {
  auto* api = static_cast<fts5_api*>(context);
  // FTS5 passes the words after "fold" in the table's declaration. For "fold unicode61
  // remove_diacritics 2", the first names the wrapped tokenizer and the other two go on to its
  // xCreate.
  const char* nextName = argCount > 0 ? args[0] : "unicode61";
  auto instance = std::make_unique<FoldInstance>();
  void* nextContext = nullptr;
  int rc = api->xFindTokenizer(api, nextName, &nextContext, &instance->next);
  // On either early return the unique_ptr frees the instance. Ownership passes to FTS5 only
  // through the release() below, and foldDelete() takes it back.
  if (rc != SQLITE_OK) return rc;
  rc = instance->next.xCreate(nextContext, argCount > 0 ? args + 1 : nullptr, argCount > 0 ? argCount - 1 : 0,
                              &instance->nextInstance);
  if (rc != SQLITE_OK) return rc;
  *out = reinterpret_cast<Fts5Tokenizer*>(instance.release());
  return SQLITE_OK;
}

void foldDelete(Fts5Tokenizer* tokenizer) {
  auto* instance = reinterpret_cast<FoldInstance*>(tokenizer);
  // The wrapped tokenizer goes first, since its xDelete is stored in the instance being freed.
  instance->next.xDelete(instance->nextInstance);
  delete instance;
}

using TokenCallback = int (*)(void*, int, const char*, int, int, int);

int foldTokenize(Fts5Tokenizer* tokenizer, void* context, int flags, const char* text, int size, TokenCallback token) {
  auto* instance = reinterpret_cast<FoldInstance*>(tokenizer);
  const std::string_view input(text, static_cast<std::size_t>(std::max(size, 0)));
  // ё (D1 91) and Ё (D0 81) take two bytes in UTF-8 like е (D0 B5) and Е (D0 95), so every token keeps the offsets it
  // has in the original text, and highlights and snippets mark the text as written.
  if (input.find("\xD1\x91") == std::string_view::npos && input.find("\xD0\x81") == std::string_view::npos)
    return instance->next.xTokenize(instance->nextInstance, context, flags, text, size, token);
  // The input belongs to the caller and is const, so the letters are changed in a copy. It needs
  // to live only until xTokenize returns.
  std::string folded(input);
  // D0 and D1 are lead bytes in UTF-8 and never continue a character, so a matching pair is a
  // whole letter and never the halves of two neighbours.
  for (std::size_t i = 0; i + 1 < folded.size(); ++i) {
    if (folded[i] == '\xD1' && folded[i + 1] == '\x91') {
      folded[i] = '\xD0';
      folded[i + 1] = '\xB5';
    } else if (folded[i] == '\xD0' && folded[i + 1] == '\x81') {
      folded[i + 1] = '\x95';
    }
  }
  return instance->next.xTokenize(instance->nextInstance, context, flags, folded.data(), size, token);
}

// These must stay the same arguments that kFoldTokenizer gives after "fold"; otherwise the words
// found here would differ from those in the index.
const char* const kFoldArgs[] = {"unicode61", "remove_diacritics", "2"};

bool hasLetter(std::string_view word) {
  // Any byte outside ASCII starts a letter of some script: unicode61 keeps only letters and digits in tokens.
  return std::any_of(word.begin(), word.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Tokens arrive already folded to lower case, so checking a to z is enough for ASCII.
    return byte >= 0x80 || (byte >= 'a' && byte <= 'z');
  });
}

// Code points of a UTF-8 text: every byte that does not continue a character starts one.
std::ptrdiff_t characterCount(std::string_view utf8) {
  return std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

} // namespace

void registerFoldTokenizer(sqlite3* db) {
  fts5_api* api = fts5Of(db);
  fts5_tokenizer fold{foldCreate, foldDelete, foldTokenize};
  // The API pointer is also registered as the context, which foldCreate() casts back to find the
  // wrapped tokenizer.
  const int rc = api->xCreateTokenizer(api, "fold", api, &fold, nullptr);
  if (rc != SQLITE_OK) throw SqliteError(rc, "cannot register the search tokenizer");
}

struct SearchWords::Api {
  fts5_tokenizer methods{};
};

SearchWords::SearchWords(sqlite3* db) : api_(std::make_unique<Api>()) {
  fts5_api* fts5 = fts5Of(db);
  void* context = nullptr;
  int rc = fts5->xFindTokenizer(fts5, "fold", &context, &api_->methods);
  // The methods filled in by the lookup are kept in `api_`, because tokenizing and deleting need
  // them for as long as the tokenizer lives.
  if (rc == SQLITE_OK) rc = api_->methods.xCreate(context, const_cast<const char**>(kFoldArgs), 3, &tokenizer_);
  if (rc != SQLITE_OK) throw SqliteError(rc, "cannot create the search tokenizer");
}

SearchWords::~SearchWords() {
  api_->methods.xDelete(tokenizer_);
}

std::vector<std::string> SearchWords::tokens(std::string_view text) const {
  std::vector<std::string> found;
  const auto collect = [](void* context, int /*flags*/, const char* token, int size, int, int) {
    // The token is copied, as its memory is not ours after the callback returns. The lambda
    // captures nothing so that it can serve as a C callback; the vector travels through `context`.
    static_cast<std::vector<std::string>*>(context)->emplace_back(token, static_cast<std::size_t>(size));
    return SQLITE_OK;
  };
  const int rc = api_->methods.xTokenize(tokenizer_, &found, FTS5_TOKENIZE_DOCUMENT, text.data(),
                                         static_cast<int>(text.size()), collect);
  if (rc != SQLITE_OK) throw SqliteError(rc, "cannot split a text into words");
  return found;
}

std::vector<std::string> SearchWords::vocabularyWords(std::string_view text) const {
  std::vector<std::string> words = tokens(text);
  std::erase_if(words, [](const std::string& word) {
    // Lengths count characters and not bytes: "еж" takes four bytes but counts as 2 and is kept,
    // while "2024" is dropped for having no letter.
    const auto length = characterCount(word);
    return length < 2 || length > kMaxWordLength || !hasLetter(word);
  });
  // unique() removes only neighbouring duplicates, so the sort must come first.
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

QString SearchWords::fold(const QString& term) const {
  const QByteArray utf8 = term.toUtf8();
  const std::vector<std::string> found = tokens(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
  // Only the first token is returned, so a term that splits into several loses the rest.
  return found.empty() ? QString() : QString::fromStdString(found.front());
}

} // namespace velmo
