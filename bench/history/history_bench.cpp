// A note's history: opening the panel of a note with 500 versions to its first painted frame (median), the preview of
// a 10,000-block note with its changes against the current text marked, to the painted frame (median), and what 500
// versions of a 20 KB note take in the database beside what 500 plain copies would.
#include "common/bench_timing.h"
#include "common/offline_session.h"
#include "common/screen_bench_app.h"
#include "core/state/notes_session.h"
#include "core/store/local_store.h"
#include "core/store/sqlite_db.h"
#include "editor/bench_document.h"
#include "features/editor/body/block_editor.h"
#include "features/history/history_panel.h"
#include "features/history/version_preview.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <random>

namespace velmo {
namespace {

constexpr int kVersions = 500;
constexpr int kOpenRounds = 9;
constexpr int kPreviewRounds = 7;

// A document of `count` blocks, about 225 bytes of JSON each.
Json documentOf(int count) {
  return makeDocument(count).toJson();
}

// Edits two blocks of `doc` and sometimes adds one, as a stretch of typing would.
void edit(Json& doc, std::mt19937& random, int round) {
  Json& blocks = doc["document"]["children"];
  for (int k = 0; k < 2; ++k) {
    Json& block = blocks[random() % blocks.size()];
    if (!block.contains("data") || !block["data"].contains("delta")) continue;
    block["data"]["delta"].push_back(Json{{"insert", " edit " + std::to_string(round)}});
  }
  if (round % 5 == 0) blocks.push_back(textBlock(paragraphNode(), round).toJson());
}

qint64 databaseBytes(LocalStore& store) {
  store.database().exec("VACUUM");
  auto pages = store.database().query("PRAGMA page_count");
  pages->step();
  const qint64 count = pages->integer(0);
  auto size = store.database().query("PRAGMA page_size");
  size->step();
  return count * size->integer(0);
}

} // namespace
} // namespace velmo

int main(int argc, char** argv) {
  const velmo::bench::ScreenBenchApp app(argc, argv);
  using namespace velmo;

  QTemporaryDir folder;
  auto session = bench::offlineSession(folder.path());
  LocalStore& store = session->store();
  std::mt19937 random(7);

  // 500 versions of a 20 KB note, taken ten minutes apart.
  Note note = Note::create();
  note.title = QStringLiteral("Twenty kilobytes");
  note.doc = documentOf(90);
  const std::size_t noteBytes = note.doc.dump().size();
  store.saveNote(note);
  const qint64 before = databaseBytes(store);
  const Timestamp start = Timestamp::now().addSecs(-qint64(kVersions) * 600);
  for (int i = 0; i < kVersions; ++i) {
    edit(note.doc, random, i);
    store.versions().addLocal(NoteVersion{.id = newId(),
                                          .noteId = note.id,
                                          .title = note.title,
                                          .doc = note.doc,
                                          .takenAt = start.addSecs(qint64(i) * 600),
                                          .device = QStringLiteral("Desk")});
  }
  store.saveNote(note);
  const qint64 stored = databaseBytes(store) - before;
  std::printf("BENCH history_note_kb %.1f kB\nBENCH history_storage_500_versions_kb %.0f kB\n"
              "BENCH history_plain_copies_500_versions_kb %.0f kB\n",
              static_cast<double>(noteBytes) / 1024.0, static_cast<double>(stored) / 1024.0,
              static_cast<double>(noteBytes * kVersions) / 1024.0);

  std::vector<bench::Sample> opens;
  for (int round = 0; round < kOpenRounds; ++round) {
    const bench::Stopwatch watch;
    HistoryPanel panel(*session, note.id, HistoryPlacement::side);
    panel.resize(940, 820);
    panel.show();
    panel.repaint();
    (void)panel.grab();
    opens.push_back(watch.elapsed());
  }
  bench::report("history_open_500_versions_ms", opens, 0.5);

  // The preview of a 10,000-block note against a current text with 30 blocks edited, 10 removed and 10 added.
  Json version = documentOf(10'000);
  Json current = version;
  Json& blocks = current["document"]["children"];
  // Spread over the whole note (its top level holds fewer than 10,000 blocks: list items nest).
  const auto at = [&](int k, int of) { return static_cast<std::ptrdiff_t>(blocks.size()) * k / of; };
  for (int k = 0; k < 30; ++k) {
    Json& block = blocks[static_cast<std::size_t>(at(k, 30))];
    if (block.contains("data") && block["data"].contains("delta"))
      block["data"]["delta"].push_back(Json{{"insert", " changed since"}});
  }
  for (int k = 0; k < 10; ++k)
    blocks.erase(blocks.begin() + at(k, 10) + 5);
  for (int k = 0; k < 10; ++k)
    blocks.insert(blocks.begin() + at(k, 10) + 9, textBlock(paragraphNode(), 90'000 + k).toJson());
  VersionPreview preview;
  preview.resize(900, 760);
  preview.show();
  std::vector<bench::Sample> previews;
  for (int round = 0; round < kPreviewRounds; ++round) {
    const bench::Stopwatch watch;
    preview.compare(current, version);
    preview.repaint();
    (void)preview.grab();
    previews.push_back(watch.elapsed());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the page of the round before
  }
  bench::report("history_preview_10k_blocks_ms", previews, 0.5);
  // What was shown, so that a preview that failed to compare does not pass for a fast one.
  if (!preview.diff()) return 1;
  std::printf("BENCH history_preview_marked_blocks %d blocks\n",
              preview.diff()->blocksAdded + preview.diff()->blocksRemoved + preview.diff()->blocksChanged);
  std::printf("BENCH history_preview_text_blocks %d blocks\n", preview.body()->document()->blockCount());
  session->dispose();
  return 0;
}
