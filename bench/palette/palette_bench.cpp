// The command palette with 100,000 notes in the store, as a user meets it in the main screen: Ctrl+K to the
// first painted frame of the open palette, and one keystroke in its field to the repainted window. Also how long
// the background rebuild of its index takes after a change (the palette never waits for it).
#include "app/notes_shell.h"
#include "app/shell_palette.h"
#include "common/bench_timing.h"
#include "common/offline_session.h"
#include "common/sample_items.h"
#include "common/screen_bench_app.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/system/app_paths.h"
#include "core/theme/velmo_theme.h"
#include "core/ui/v_dialog.h"
#include "core/ui/v_search_field.h"
#include "features/palette/command_palette.h"
#include "features/palette/palette_index.h"
#include "features/palette/palette_result_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace velmo {
namespace {

constexpr int kNotes = 100'000;
constexpr int kTasks = 500;
constexpr int kOpenRounds = 25;
constexpr int kRefreshRounds = 5;

bool spinUntil(const std::function<bool()>& done, int timeoutMs = 60'000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return done();
}

CommandPalette* openPalette(QWidget& window) {
  for (VDialogOverlay* overlay : window.findChildren<VDialogOverlay*>()) {
    if (overlay->isClosing()) continue;
    if (auto* palette = overlay->findChild<CommandPalette*>()) return palette;
  }
  return nullptr;
}

void closePalette(QWidget& window) {
  for (VDialogOverlay* overlay : window.findChildren<VDialogOverlay*>())
    overlay->dismiss();
  spinUntil([&] { return window.findChildren<VDialogOverlay*>().isEmpty(); });
}

struct Screen {
  explicit Screen(NotesSession& session) {
    shell = new NotesShell(session, nav);
    shell->setParent(&window);
    window.resize(1280, 820);
    shell->resize(window.size());
    window.show();
    spinUntil([this] { return shell->palette().index().isReady(); });
    window.repaint();
  }

  NotesNav nav;
  QWidget window;
  NotesShell* shell = nullptr;
};

void pressCtrlK(Screen& screen) {
  QWidget* focus = QApplication::focusWidget();
  bench::press(focus != nullptr ? *focus : *screen.shell, Qt::Key_K, Qt::ControlModifier);
}

// Ctrl+K to the first frame of the open palette on screen.
std::vector<bench::Sample> opens(Screen& screen) {
  std::vector<bench::Sample> samples;
  for (int round = 0; round < kOpenRounds; ++round) {
    const bench::Stopwatch watch;
    pressCtrlK(screen);
    spinUntil([&] { return openPalette(screen.window) != nullptr; });
    screen.window.repaint();
    samples.push_back(watch.elapsed());
    if (openPalette(screen.window)->model().rowCount() == 0) std::fprintf(stderr, "the palette shows nothing\n");
    closePalette(screen.window);
  }
  return samples;
}

// Letter by letter into the open palette, then back with Backspace; every key is one sample.

std::vector<bench::Sample> keystrokes(Screen& screen) {
  pressCtrlK(screen);
  spinUntil([&] { return openPalette(screen.window) != nullptr; });
  CommandPalette& palette = *openPalette(screen.window);
  QWidget& field = *palette.field();
  std::vector<bench::Sample> samples;
  for (const char* word : {"note", "weekly plan", "nwp", "topic42", "note number 9917", "zzz"}) {
    const QString text = QString::fromLatin1(word);
    for (const QChar letter : text) {
      const bench::Stopwatch watch;
      bench::press(field, letter == QLatin1Char(' ') ? int(Qt::Key_Space) : int(letter.toUpper().unicode()),
                   Qt::NoModifier, QString(letter));
      screen.window.repaint();
      samples.push_back(watch.elapsed());
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
      const bench::Stopwatch watch;
      bench::press(field, Qt::Key_Backspace, Qt::NoModifier);
      screen.window.repaint();
      samples.push_back(watch.elapsed());
    }
  }
  closePalette(screen.window);
  return samples;
}

// From a change to new entries in the index, all of it off the UI thread but the folders and tasks.
std::vector<bench::Sample> refreshes(Screen& screen) {
  PaletteIndex& index = screen.shell->palette().index();
  std::vector<bench::Sample> samples;
  for (int round = 0; round < kRefreshRounds; ++round) {
    bool updated = false;
    const QMetaObject::Connection watch =
        QObject::connect(&index, &PaletteIndex::updated, [&updated] { updated = true; });
    const bench::Stopwatch stopwatch;
    index.refresh();
    spinUntil([&] { return updated; });
    samples.push_back(stopwatch.elapsed());
    QObject::disconnect(watch);
  }
  return samples;
}

} // namespace
} // namespace velmo

int main(int argc, char** argv) {
  const velmo::bench::ScreenBenchApp app(argc, argv);
  using namespace velmo;

  QTemporaryDir dir;
  bench::seedStore(*LocalStore::open(QDir(dir.path()).filePath(QStringLiteral("notes.db"))), kNotes, kTasks);
  const std::unique_ptr<NotesSession> session = bench::offlineSession(dir.path());
  session->set(NotesStatus::ready);
  {
    Screen screen(*session);
    if (screen.shell->palette().index().entries()->size() < static_cast<std::size_t>(kNotes))
      std::fprintf(stderr, "the index holds %zu entries\n", screen.shell->palette().index().entries()->size());
    bench::report("palette_open_100k_ms", opens(screen), 0.5);
    const std::vector<bench::Sample> typed = keystrokes(screen);
    bench::report("palette_keystroke_100k_ms", typed, 0.5);
    bench::report("palette_keystroke_100k_p95_ms", typed, 0.95);
    bench::report("palette_index_refresh_100k_ms", refreshes(screen), 0.5);
  }
  session->dispose();
  return 0;
}
