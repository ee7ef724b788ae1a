// The note list's costs as a user feels them: building its model from the session, one keystroke in the search
// field to the window repainted with its results with 100,000 notes in the store (the interface thread's time, p50
// and p95, and the wall time to the first screen of results of queries that match every note), and one frame of
// scrolling through 10,000 notes, and one save of a note while all 100,000 are listed.
#include "common/bench_timing.h"
#include "common/offline_session.h"
#include "common/sample_items.h"
#include "common/screen_bench_app.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/store/note_search.h"
#include "core/system/app_paths.h"
#include "core/theme/velmo_theme.h"
#include "core/ui/v_search_field.h"
#include "features/vault/note_list.h"
#include "features/vault/note_list_model.h"
#include "features/vault/vault_sidebar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <memory>
#include <vector>

namespace velmo {
namespace {

constexpr int kListNotes = 10'000;
constexpr int kSearchNotes = 100'000;
constexpr int kModelRounds = 9;
// 300 frames of 48 pixels cover 14,400 pixels, a distance that scrollFrames checks against the
// scroll bar's range.
constexpr int kScrollFrames = 300;
constexpr int kScrollStep = 48;

// The sidebar and the note list side by side in a desktop-sized window, over one session.
struct ListWindow {
  // Shows, lays out and paints the window once, so the first measured step does not pay for its
  // creation. The fixed columns take 640 of the 1,280 pixels and the stretch takes the rest.
  explicit ListWindow(NotesSession& session) {
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    sidebar = new VaultSidebar(session, nav, session.sync(), {}, &window);
    sidebar->setFixedWidth(280);
    list = new NoteList(session, nav, AppSettings::instance(), {}, &window);
    list->setFixedWidth(360);
    row->addWidget(sidebar);
    row->addWidget(list);
    row->addStretch();
    window.resize(1280, 820);
    window.show();
    QApplication::processEvents();
    window.repaint();
  }

  // Declared before the window, so it is destroyed after it: the sidebar and the list, which were
  // built with it, are children of the window and go with it. The two pointers below own nothing.
  NotesNav nav;
  QWidget window;
  VaultSidebar* sidebar = nullptr;
  NoteList* list = nullptr;
};

// Every round fills a new, empty model, so no round gains from rows set earlier. The time includes
// reading the notes from the session as well as setting the rows. A wrong row count is reported
// but does not stop the run.
std::vector<bench::Sample> modelBuilds(NotesSession& session) {
  std::vector<bench::Sample> samples;
  for (int round = 0; round < kModelRounds; ++round) {
    NoteListModel model;
    const bench::Stopwatch watch;
    model.setRows(session.notes({.all = true}));
    samples.push_back(watch.elapsed());
    if (model.rowCount() != kListNotes) std::fprintf(stderr, "the model holds %d rows\n", model.rowCount());
  }
  return samples;
}

std::vector<bench::Sample> scrollFrames(NotesSession& session) {
  ListWindow screen(session);
  QListView& view = *screen.list->view();
  QScrollBar& bar = *view.verticalScrollBar();
  // A scroll bar clamps its value to the maximum, so in a list that is too short the later frames
  // would repaint without moving and look cheaper than real ones.
  if (bar.maximum() < kScrollFrames * kScrollStep) {
    std::fprintf(stderr, "the list does not scroll far enough (%d px)\n", bar.maximum());
  }
  std::vector<bench::Sample> samples;
  for (int frame = 0; frame < kScrollFrames; ++frame) {
    const bench::Stopwatch watch;
    bar.setValue(bar.value() + kScrollStep);
    // repaint draws before it returns, which puts the whole frame inside the sample.
    view.viewport()->repaint();
    samples.push_back(watch.elapsed());
  }
  return samples;
}

struct KeystrokeSamples {
  std::vector<bench::Sample> interfaceThread; // keystroke to the repainted list with its results, waits left out
  std::vector<bench::Sample> firstScreen;     // the same in wall time with the waits, for queries that match all
};

// Types each query letter by letter, then takes it back with Backspace. Every key is one sample: the interface
// thread's own time from the key to the list repainted with that text's results (the key, the repaint, and the
// delivery of the results with its repaint), without the time it sat idle while the search thread worked.
KeystrokeSamples searchKeystrokes(NotesSession& session) {
  ListWindow screen(session);
  VSearchField& field = *screen.sidebar->searchField();
  field.setFocus();
  KeystrokeSamples samples;
  const auto waitForResults = [&](const bench::Stopwatch& wall, bench::Sample busy) {
    const QString text = field.text();
    if (text.trimmed().isEmpty()) {
      samples.interfaceThread.push_back(busy);
      return;
    }
    while (session.foundQuery() != text) {
      QThread::usleep(200);
      const bench::Stopwatch step;
      QApplication::processEvents();
      if (session.foundQuery() == text) screen.window.repaint();
      const bench::Sample spent = step.elapsed();
      busy.wallMs += spent.wallMs;
      busy.cpuMs += spent.cpuMs;
    }
    samples.interfaceThread.push_back(busy);
    if (session.foundNotes().size() == NoteSearch::kMaxResults) samples.firstScreen.push_back(wall.elapsed());
    if (qEnvironmentVariableIsSet("VELMO_BENCH_TRACE"))
      std::fprintf(stderr, "  \"%s\": %.1f ms on the interface thread, %.1f ms to results\n", qPrintable(text),
                   busy.wallMs, wall.elapsed().wallMs);
  };
  // Terms in every note ("e", "note", "the" as they are typed), rare ones, two words, and a misspelt word.
  for (const char* word : {"e", "note", "the", "topic42", "weekly plan", "paragraph", "note 9917", "wekly"}) {
    field.clear();
    screen.window.repaint();
    QApplication::processEvents();
    const QString text = QString::fromLatin1(word);
    for (const QChar letter : text) {
      const bench::Stopwatch watch;
      bench::press(field, letter.toUpper().unicode(), Qt::NoModifier, QString(letter));
      screen.window.repaint();
      waitForResults(watch, watch.elapsed());
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
      const bench::Stopwatch watch;
      bench::press(field, Qt::Key_Backspace);
      screen.window.repaint();
      waitForResults(watch, watch.elapsed());
    }
  }
  if (!field.text().isEmpty()) std::fprintf(stderr, "the search field kept \"%s\"\n", qPrintable(field.text()));
  return samples;
}

// Saves of one note while the list shows all 100,000: the interface thread's time from the save to the sidebar and
// the list repainted with the saved note's row at the top.
std::vector<bench::Sample> savesWhileListed(NotesSession& session) {
  ListWindow screen(session);
  // The last note listed is not pinned: each save moves it to the top of the unpinned ones.
  const QString id = session.notes({.all = true}).back().id;
  std::vector<bench::Sample> samples;
  for (int round = 0; round < kModelRounds; ++round) {
    Note note = *session.note(id);
    note.title = QStringLiteral("Saved %1").arg(round);
    const bench::Stopwatch watch;
    session.saveNote(std::move(note));
    QApplication::processEvents();
    screen.window.repaint();
    samples.push_back(watch.elapsed());
  }
  const NoteListModel& model = *static_cast<NoteListModel*>(screen.list->view()->model());
  const int row = model.rowOfNote(id);
  if (row < 1 || model.noteAt(row - 1)->pinned != true ||
      model.noteAt(row)->title != QStringLiteral("Saved %1").arg(kModelRounds - 1))
    std::fprintf(stderr, "the saved note is not shown first after the pinned ones\n");
  return samples;
}

} // namespace
} // namespace velmo

int main(int argc, char** argv) {
  const velmo::bench::ScreenBenchApp app(argc, argv);
  using namespace velmo;

  {
    QTemporaryDir dir;
    bench::seedStore(*LocalStore::open(QDir(dir.path()).filePath(QStringLiteral("notes.db"))), kListNotes, 0);
    const std::unique_ptr<NotesSession> session = bench::offlineSession(dir.path());
    bench::report("list_model_10k_ms", modelBuilds(*session), 0.5);
    bench::report("list_scroll_frame_10k_ms", scrollFrames(*session), 0.5);
    session->dispose();
  }
  {
    QTemporaryDir dir;
    bench::seedStore(*LocalStore::open(QDir(dir.path()).filePath(QStringLiteral("notes.db"))), kSearchNotes, 0);
    const std::unique_ptr<NotesSession> session = bench::offlineSession(dir.path());
    bench::report("list_save_while_listed_100k_ms", savesWhileListed(*session), 0.5);
    const KeystrokeSamples keystrokes = searchKeystrokes(*session);
    bench::report("list_search_keystroke_100k_ms", keystrokes.interfaceThread, 0.5);
    bench::report("list_search_keystroke_100k_p95_ms", keystrokes.interfaceThread, 0.95);
    bench::report("search_first_results_100k_ms", keystrokes.firstScreen, 0.5);
    std::fprintf(stderr, "  first screen of results for the queries that match every note: p95 %.1f ms\n",
                 bench::percentile(
                     [&] {
                       std::vector<double> wall;
                       for (const bench::Sample& sample : keystrokes.firstScreen)
                         wall.push_back(sample.wallMs);
                       return wall;
                     }(),
                     0.95));
    session->dispose();
  }
  return 0;
}
