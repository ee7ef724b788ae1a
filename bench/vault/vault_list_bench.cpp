// The note list's costs as a user feels them: building its model from the session, one keystroke in the search
// field to the repainted window with 100,000 notes in the store, and one frame of scrolling through 10,000 notes.
#include "common/bench_timing.h"
#include "common/offline_session.h"
#include "common/sample_items.h"
#include "common/screen_bench_app.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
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
#include <cstdio>
#include <memory>
#include <vector>

namespace velmo {
namespace {

constexpr int kListNotes = 10'000;
constexpr int kSearchNotes = 100'000;
constexpr int kModelRounds = 9;
constexpr int kScrollFrames = 300;
constexpr int kScrollStep = 48;

// The sidebar and the note list side by side in a desktop-sized window, over one session.
struct ListWindow {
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

  NotesNav nav;
  QWidget window;
  VaultSidebar* sidebar = nullptr;
  NoteList* list = nullptr;
};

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
  if (bar.maximum() < kScrollFrames * kScrollStep) {
    std::fprintf(stderr, "the list does not scroll far enough (%d px)\n", bar.maximum());
  }
  std::vector<bench::Sample> samples;
  for (int frame = 0; frame < kScrollFrames; ++frame) {
    const bench::Stopwatch watch;
    bar.setValue(bar.value() + kScrollStep);
    view.viewport()->repaint();
    samples.push_back(watch.elapsed());
  }
  return samples;
}

// Types a few topic words letter by letter, then takes each back with Backspace; every key is one sample.
std::vector<bench::Sample> searchKeystrokes(NotesSession& session) {
  ListWindow screen(session);
  VSearchField& field = *screen.sidebar->searchField();
  field.setFocus();
  std::vector<bench::Sample> samples;
  for (const char* word : {"topic42", "weekly plan", "paragraph", "note 9917"}) {
    field.clear();
    screen.window.repaint();
    const QString text = QString::fromLatin1(word);
    for (const QChar letter : text) {
      const bench::Stopwatch watch;
      bench::press(field, letter.toUpper().unicode(), Qt::NoModifier, QString(letter));
      screen.window.repaint();
      samples.push_back(watch.elapsed());
      if (qEnvironmentVariableIsSet("VELMO_BENCH_TRACE"))
        std::fprintf(stderr, "  \"%s\": %.1f ms (cpu %.1f)\n", qPrintable(field.text()), samples.back().wallMs,
                     samples.back().cpuMs);
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
      const bench::Stopwatch watch;
      bench::press(field, Qt::Key_Backspace);
      screen.window.repaint();
      samples.push_back(watch.elapsed());
    }
  }
  if (!field.text().isEmpty()) std::fprintf(stderr, "the search field kept \"%s\"\n", qPrintable(field.text()));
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
    bench::report("list_search_keystroke_100k_ms", searchKeystrokes(*session), 0.5);
    session->dispose();
  }
  return 0;
}
