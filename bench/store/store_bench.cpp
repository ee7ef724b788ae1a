// Local store figures on notes with ~2 KB documents generated here:
//   store_save_note_per_s     saveNote calls per second, each its own transaction (inserts, then updates)
//   store_notes_10k_ms            one note list read (noteSummaries) over 10,000 notes (median of several calls)
//   store_search_100k_p50_ms      median searchNoteIds latency over 100,000 notes, two-word queries
//   store_note_summaries_100k_ms  one note list read over those 100,000 notes, sorted (median of several calls)
//   search_typo_100k_ms           median whole search of a misspelt word over those notes, corrected
#include "core/store/local_store.h"
#include "core/store/note_search.h"

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

namespace velmo {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of this thread: on a shared, busy machine it says what the call costs apart from waiting.
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void report(const char* name, double value, const char* unit) {
  std::printf("BENCH %s %.3f %s\n", name, value, unit);
  std::fflush(stdout);
}

// Words with a Zipf-like frequency, so that some are in most notes and most are rare, as in real text.
class TextGenerator {
public:
  explicit TextGenerator(unsigned seed) : rng_(seed) {
    const std::u32string latin = U"abcdefghijklmnopqrstuvwxyz";
    const std::u32string cyrillic = U"абвгдежзийклмнопрстуфхцчшщыэюя";
    std::uniform_int_distribution<int> length(3, 10);
    std::vector<double> weights;
    for (int rank = 1; rank <= kVocabulary; ++rank) {
      const std::u32string& alphabet = rank % 4 == 0 ? cyrillic : latin;
      std::uniform_int_distribution<size_t> letter(0, alphabet.size() - 1);
      std::u32string word;
      for (int i = length(rng_); i > 0; --i)
        word += alphabet[letter(rng_)];
      words_.push_back(QString::fromUcs4(word.data(), static_cast<qsizetype>(word.size())));
      weights.push_back(1.0 / rank);
    }
    zipf_ = std::discrete_distribution<int>(weights.begin(), weights.end());
  }

  const QString& word() { return words_[zipf_(rng_)]; }
  // A word picked uniformly among the `top` most frequent ones: what a user might type.
  const QString& queryWord(int top) { return words_[std::uniform_int_distribution<int>(0, top - 1)(rng_)]; }

  QString sentence(int words) {
    QString text;
    for (int i = 0; i < words; ++i)
      text += (i ? " " : "") + word();
    return text;
  }

  // About 2 KB of item JSON: a heading, paragraphs with styled runs, a list and a to-do.
  Json document() {
    Json children = Json::array();
    const auto block = [&](const char* type, Json delta, Json extra = Json::object()) {
      Json data = std::move(extra);
      data["delta"] = std::move(delta);
      Json node = Json::object();
      node["type"] = type;
      node["data"] = std::move(data);
      children.push_back(std::move(node));
    };
    block("heading", Json::array({Json::object({{"insert", sentence(4).toStdString()}})}), {{"level", 2}});
    for (int p = 0; p < 4; ++p) {
      block("paragraph", Json::array({Json::object({{"insert", sentence(18).toStdString()}}),
                                      Json::object({{"insert", sentence(3).toStdString()},
                                                    {"attributes", Json::object({{"bold", true}})}}),
                                      Json::object({{"insert", sentence(14).toStdString()}})}));
    }
    block("bulleted_list", Json::array({Json::object({{"insert", sentence(8).toStdString()}})}));
    block("todo_list", Json::array({Json::object({{"insert", sentence(6).toStdString()}})}), {{"checked", false}});
    Json page = Json::object();
    page["type"] = "page";
    page["children"] = std::move(children);
    Json doc = Json::object();
    doc["document"] = std::move(page);
    return doc;
  }

  Note note() {
    Note n = Note::create();
    n.title = sentence(3);
    n.doc = document();
    return n;
  }

private:
  static constexpr int kVocabulary = 20000;
  std::mt19937 rng_;
  std::vector<QString> words_;
  std::discrete_distribution<int> zipf_;
};

void fill(LocalStore& store, TextGenerator& text, int count) {
  auto tx = store.transaction();
  for (int i = 0; i < count; ++i)
    store.saveNote(text.note());
  tx.commit();
}

void benchSave(const QString& dir) {
  auto store = LocalStore::open(dir + "/save.db");
  TextGenerator text(1);
  constexpr int kNotes = 1000;
  std::vector<Note> notes;
  for (int i = 0; i < kNotes; ++i)
    notes.push_back(text.note());
  size_t bytes = 0;
  const auto start = Clock::now();
  for (const Note& n : notes)
    store->saveNote(n);
  for (Note& n : notes) {
    n.title = text.sentence(3);
    n.updatedAt = Timestamp::now();
    store->saveNote(n);
  }
  const double ms = msSince(start);
  for (const Note& n : notes)
    bytes += n.toJson().dump().size();
  std::fprintf(stderr, "  average item JSON %zu bytes\n", bytes / notes.size());
  report("store_save_note_per_s", 2 * kNotes / (ms / 1000.0), "calls/s");
}

void benchNotes(const QString& dir) {
  auto store = LocalStore::open(dir + "/notes.db");
  TextGenerator text(2);
  fill(*store, text, 10000);
  // As after a restart: the write-ahead log folded into the database file.
  store->database().exec("PRAGMA wal_checkpoint(TRUNCATE)");
  std::vector<double> runs;
  std::vector<double> cpu;
  for (int i = 0; i < 7; ++i) {
    const auto start = Clock::now();
    const double cpuStart = threadCpuMs();
    const QList<NoteSummary> notes = store->noteSummaries();
    runs.push_back(msSince(start));
    cpu.push_back(threadCpuMs() - cpuStart);
    if (notes.size() != 10000) std::fprintf(stderr, "  unexpected count %lld\n", static_cast<long long>(notes.size()));
  }
  std::fprintf(stderr, "  noteSummaries(): median thread CPU %.1f ms\n", median(cpu));
  report("store_notes_10k_ms", median(runs), "ms");

  // The full records, for comparison: what a list read cost when it decoded every document.
  const auto start = Clock::now();
  const QList<Note> full = store->notes();
  std::fprintf(stderr, "  notes() with documents: %.1f ms for %lld notes\n", msSince(start),
               static_cast<long long>(full.size()));
}

void benchSummaries(LocalStore& store) {
  store.database().exec("PRAGMA wal_checkpoint(TRUNCATE)");
  std::vector<double> runs;
  std::vector<double> cpu;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    const double cpuStart = threadCpuMs();
    const QList<NoteSummary> notes = store.noteSummaries();
    runs.push_back(msSince(start));
    cpu.push_back(threadCpuMs() - cpuStart);
    if (notes.size() != 100000) std::fprintf(stderr, "  unexpected count %lld\n", static_cast<long long>(notes.size()));
  }
  std::fprintf(stderr, "  noteSummaries() of 100,000: median thread CPU %.1f ms\n", median(cpu));
  report("store_note_summaries_100k_ms", median(runs), "ms");
}

void benchSearch(LocalStore& store, TextGenerator& text) {
  std::vector<double> runs;
  std::vector<double> cpu;
  size_t hits = 0;
  for (int i = 0; i < 300; ++i) {
    const QString query = text.queryWord(5000) + ' ' + text.queryWord(5000);
    const auto queryStart = Clock::now();
    const double cpuStart = threadCpuMs();
    hits += store.searchNoteIds(query).size();
    runs.push_back(msSince(queryStart));
    cpu.push_back(threadCpuMs() - cpuStart);
  }
  std::fprintf(stderr, "  search: median thread CPU %.2f ms\n", median(cpu));
  std::sort(runs.begin(), runs.end());
  std::fprintf(stderr, "  search: mean %.1f ids per query, p90 %.2f ms, max %.2f ms\n", hits / 300.0,
               runs[runs.size() * 9 / 10], runs.back());
  report("store_search_100k_p50_ms", median(runs), "ms");
}

// Misspelt query words (a letter substituted, dropped, doubled, or two swapped) over 100,000 notes: the whole
// search of each, the first pass that finds nothing included, with the vault's words already read.
void benchTypos(LocalStore& store, TextGenerator& text) {
  NoteSearch search(store.filePath());
  const auto always = [] { return true; };
  std::mt19937 rng(11);
  const auto misspelt = [&](QString word) {
    std::uniform_int_distribution<qsizetype> at(1, word.size() - 2);
    const qsizetype i = at(rng);
    switch (rng() % 4) {
    case 0:
      word[i] = word[i] == u'x' ? u'y' : u'x';
      break;
    case 1:
      word.remove(i, 1);
      break;
    case 2:
      word.insert(i, word[i]);
      break;
    default:
      std::swap(word[i], word[i + 1]);
    }
    return word;
  };
  {
    const auto start = Clock::now();
    search.prepare(always);
    std::fprintf(stderr, "  typos: the vault's words read in %.1f ms\n", msSince(start));
  }
  std::vector<double> runs;
  int corrected = 0;
  for (int i = 0; i < 200; ++i) {
    QString word;
    do {
      word = text.queryWord(5000);
    } while (word.size() < 6);
    const QString query = misspelt(word);
    const auto start = Clock::now();
    const SearchResult found = search.find(query, always);
    runs.push_back(msSince(start));
    if (!found.correctedQuery.isEmpty()) ++corrected;
  }
  std::sort(runs.begin(), runs.end());
  std::fprintf(stderr, "  typos: %d of 200 corrected, p90 %.2f ms, max %.2f ms\n", corrected,
               runs[runs.size() * 9 / 10], runs.back());
  report("search_typo_100k_ms", median(runs), "ms");
}

// One store of 100,000 notes serves every figure: filling it is the slow part.
void bench100k(const QString& dir, bool search, bool summaries) {
  auto store = LocalStore::open(dir + "/search.db");
  TextGenerator text(3);
  const auto start = Clock::now();
  for (int batch = 0; batch < 100; ++batch)
    fill(*store, text, 1000);
  std::fprintf(stderr, "  indexed 100,000 notes in %.1f s\n", msSince(start) / 1000.0);
  if (summaries) benchSummaries(*store);
  if (search) {
    benchSearch(*store, text);
    benchTypos(*store, text);
  }
}

} // namespace
} // namespace velmo

// Optional argument: run only the figures whose name contains it ("save", "notes", "search", "summaries").
int main(int argc, char* argv[]) {
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  const std::string only = argc > 1 ? argv[1] : "";
  const auto wanted = [&](const char* name) {
    return only.empty() || std::string(name).find(only) != std::string::npos;
  };
  if (wanted("save")) velmo::benchSave(dir.path());
  if (wanted("notes")) velmo::benchNotes(dir.path());
  if (wanted("search") || wanted("summaries")) velmo::bench100k(dir.path(), wanted("search"), wanted("summaries"));
  return 0;
}
