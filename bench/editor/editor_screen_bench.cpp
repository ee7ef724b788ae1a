// The note screen on a note of 10,000 mixed blocks: opening it to the first painted frame, one typed character in
// the middle to the repainted frame (95th percentile), and a flush (document to JSON, store write, index update).
#include "core/api/notes_api.h"
#include "core/auth/velmo_id_login.h"
#include "core/crypto/secret_store.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/store/local_store.h"
#include "core/sync/sync_timings.h"
#include "core/theme/velmo_theme.h"
#include "editor/bench_document.h"
#include "features/editor/block_editor.h"
#include "features/editor/note_editor.h"
#include "support/memory_secret_store.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmo {
namespace {

constexpr int kBlocks = 10'000;
constexpr int kOpenRounds = 7;
constexpr int kKeystrokes = 200;
constexpr int kSaveRounds = 15;

std::unique_ptr<NotesSession> makeSession(const QTemporaryDir& dir) {
  SyncTimings timings;
  timings.debounce = std::chrono::hours(1);
  timings.periodic = std::chrono::hours(1);
  // Nothing listens there and the engine is never started: the measured work is the screen's and the store's.
  const QUrl nowhere(QStringLiteral("http://127.0.0.1:1"));
  return std::make_unique<NotesSession>(
      std::make_unique<NotesApi>(nowhere), QDir(dir.path()).filePath(QStringLiteral("blobs")),
      std::make_unique<VelmoIdLogin>(nowhere.toString() + QStringLiteral("/oidc"), QStringLiteral("velmonotes"),
                                     [](const QUrl&) { return false; }),
      std::make_unique<test::MemorySecretStore>(),
      LocalStore::open(QDir(dir.path()).filePath(QStringLiteral("notes.db"))), timings);
}

double cpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Wall-clock and process CPU time of one run; on a busy shared machine the CPU time shows the work itself.
struct Sample {
  double wallMs = 0;
  double cpuMs = 0;
};

class Stopwatch {
public:
  Stopwatch() : cpu_(cpuMs()) { timer_.start(); }
  Sample elapsed() const { return {static_cast<double>(timer_.nsecsElapsed()) / 1e6, cpuMs() - cpu_}; }

private:
  QElapsedTimer timer_;
  double cpu_;
};

double percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

void report(const std::string& name, const std::vector<Sample>& samples, double share) {
  std::vector<double> wall;
  std::vector<double> cpu;
  for (const Sample& sample : samples) {
    wall.push_back(sample.wallMs);
    cpu.push_back(sample.cpuMs);
  }
  std::printf("BENCH %s %.2f ms\nBENCH %s_cpu %.2f ms\n", name.c_str(), percentile(wall, share), name.c_str(),
              percentile(cpu, share));
  std::fflush(stdout);
}

std::unique_ptr<NoteEditor> openEditor(NotesSession& session, NotesNav& nav, const QString& noteId) {
  auto editor = std::make_unique<NoteEditor>(noteId, session, nav);
  editor->resize(1280, 820);
  editor->show();
  editor->repaint();
  return editor;
}

void typeCharacter(BlockEditor& body) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(&body, &press);
}

} // namespace
} // namespace velmo

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  velmo::applyVelmoTheme(app);
  using namespace velmo;

  // An optional argument limits the run to the figures whose name contains it, a second one caps the rounds of
  // each (both for profiling one of them).
  const std::string only = argc > 1 ? argv[1] : "";
  const int cap = argc > 2 ? std::max(1, std::atoi(argv[2])) : kKeystrokes;
  const auto rounds = [&](int count) { return std::min(count, cap); };
  const auto wanted = [&](const char* name) {
    return only.empty() || std::string(name).find(only) != std::string::npos;
  };

  QTemporaryDir dir;
  const std::unique_ptr<NotesSession> session = makeSession(dir);
  NotesNav nav;
  Note note = session->createNote(std::nullopt);
  note.title = QStringLiteral("Ten thousand blocks");
  note.doc = makeDocument(kBlocks).toJson();
  session->saveNote(note);

  std::vector<Sample> opens;
  for (int round = 0; round < (wanted("editor_open_10k_blocks_ms") ? rounds(kOpenRounds) : 0); ++round) {
    const Stopwatch watch;
    std::unique_ptr<NoteEditor> editor = openEditor(*session, nav, note.id);
    opens.push_back(watch.elapsed());
    editor->hide();
    editor.reset();
    QCoreApplication::processEvents();
  }
  if (!opens.empty()) report("editor_open_10k_blocks_ms", opens, 0.5);

  std::unique_ptr<NoteEditor> editor = openEditor(*session, nav, note.id);
  BlockEditor& body = *editor->body();
  // Typing happens in a note that has been open a while: the editor lays out the part beyond the first screen in
  // the background, and that layout is complete by then.
  body.document()->size();
  const QTextBlock middle = body.document()->findBlockByNumber(body.document()->blockCount() / 2);
  QTextCursor caret(middle);
  caret.movePosition(QTextCursor::EndOfBlock);
  body.setTextCursor(caret);
  body.ensureCursorVisible();
  body.setFocus();
  body.viewport()->repaint();

  std::vector<Sample> keystrokes;
  for (int i = 0; i < (wanted("editor_keystroke_10k_blocks_ms") ? rounds(kKeystrokes) : 0); ++i) {
    const Stopwatch watch;
    typeCharacter(body);
    body.viewport()->repaint();
    keystrokes.push_back(watch.elapsed());
  }
  if (!keystrokes.empty()) report("editor_keystroke_10k_blocks_ms", keystrokes, 0.95);

  std::vector<Sample> saves;
  for (int i = 0; i < (wanted("editor_save_10k_blocks_ms") ? rounds(kSaveRounds) : 1); ++i) {
    typeCharacter(body);
    const Stopwatch watch;
    editor->flush();
    saves.push_back(watch.elapsed());
  }
  if (wanted("editor_save_10k_blocks_ms")) report("editor_save_10k_blocks_ms", saves, 0.5);
  if (editor->isDirty() || session->note(note.id)->doc == note.doc) {
    std::fprintf(stderr, "the flushes did not write the note\n");
    return 1;
  }
  editor.reset();
  session->dispose();
  return 0;
}
