// Inserting a 4-megapixel JPEG into an open note, from choosing it in the Insert menu to the first frame painted with
// the picture, and the longest time the UI thread was busy without returning to its event loop meanwhile.
#include "common/bench_timing.h"
#include "common/offline_session.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/theme/velmo_theme.h"
#include "core/ui/note_menu.h"
#include "features/editor/attachments/attachment_views.h"
#include "features/editor/body/block_editor.h"
#include "features/editor/body/editor_format_bar.h"
#include "features/editor/screen/note_editor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace velmo {
namespace {

constexpr int kRounds = 7;
const QSize kPictureSize(2560, 1600); // 4.1 megapixels

// A photograph-like picture (gradients and fine detail), so that the JPEG is of a realistic size.
QString writeJpeg(const QTemporaryDir& dir) {
  QImage image(kPictureSize, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      line[x] = qRgb((x * 255) / image.width(), (y * 255) / image.height(), ((x ^ y) * 7) & 0xFF);
    }
  }
  const QString path = QDir(dir.path()).filePath(QStringLiteral("photo.jpg"));
  image.save(path, "JPG", 90);
  return path;
}

qint64 threadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The longest stretch between two turns of the event loop, sampled by a precise 1 ms timer: as wall-clock time, and
// as CPU time of the UI thread (on a busy shared machine a wall-clock gap also holds time the thread waited for a
// core).
class BlockMeter {
public:
  BlockMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
  }
  void start() {
    longest_ = 0;
    longestCpu_ = 0;
    clock_.start();
    last_ = 0;
    lastCpu_ = threadCpuNs();
    timer_.start();
  }
  void stop() {
    tick();
    timer_.stop();
  }
  double longestMs() const { return static_cast<double>(longest_) / 1e6; }
  double longestCpuMs() const { return static_cast<double>(longestCpu_) / 1e6; }

private:
  void tick() {
    const qint64 now = clock_.nsecsElapsed();
    const qint64 cpu = threadCpuNs();
    longest_ = std::max(longest_, now - last_);
    longestCpu_ = std::max(longestCpu_, cpu - lastCpu_);
    last_ = now;
    lastCpu_ = cpu;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
  qint64 lastCpu_ = 0;
  qint64 longestCpu_ = 0;
};

// Waits for the first paint of the body after the picture was decoded and records when it ended.
class FirstFrame : public QObject {
public:
  explicit FirstFrame(QWidget& viewport) : viewport_(viewport) { viewport.installEventFilter(this); }
  ~FirstFrame() override { viewport_.removeEventFilter(this); }
  bool armed = false;
  bool painted = false;
  std::function<void()> onPainted;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !armed || painted) return false;
    watched->removeEventFilter(this);
    QCoreApplication::sendEvent(watched, event); // the real paint, so that its end is measured
    watched->installEventFilter(this);
    painted = true;
    if (onPainted) onPainted();
    return true;
  }

private:
  QWidget& viewport_;
};

} // namespace
} // namespace velmo

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  velmo::applyVelmoTheme(app);
  using namespace velmo;

  QTemporaryDir dir;
  const QString jpeg = writeJpeg(dir);
  const std::unique_ptr<NotesSession> session = bench::offlineSession(dir.path());
  NotesNav nav;
  const Note note = session->createNote(std::nullopt);
  auto editor = std::make_unique<NoteEditor>(note.id, *session, nav);
  editor->resize(1280, 820);
  editor->show();
  editor->repaint();
  AttachmentServices services = AttachmentServices::forSession(*session);
  services.desktop.chooseFiles = [jpeg](QWidget*, InsertKind) -> QCoro::Task<QStringList> {
    co_return QStringList{jpeg};
  };
  editor->setAttachmentServices(services);

  std::vector<double> totals;
  std::vector<double> blocks;
  std::vector<double> cpuBlocks;
  BlockMeter meter;
  for (int round = 0; round < kRounds; ++round) {
    QWidget& viewport = *editor->body()->viewport();
    QElapsedTimer clock;
    FirstFrame frame(viewport);
    QEventLoop loop;
    frame.onPainted = [&] { loop.quit(); };
    QObject::connect(editor->attachments(), &AttachmentViews::pictureStateChanged, &loop, [&](const QString& url) {
      if (editor->attachments()->pictureState(url) == AttachmentViews::PictureState::loaded) frame.armed = true;
      if (editor->attachments()->pictureState(url) == AttachmentViews::PictureState::failed) loop.exit(1);
    });
    QTimer::singleShot(20'000, &loop, [&] { loop.exit(2); });

    meter.start();
    clock.start();
    editor->formatBar()->openInsertMenu()->choose(QStringLiteral("image"));
    const int result = loop.exec();
    const double total = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    meter.stop();
    if (result != 0) {
      std::fprintf(stderr, "the picture did not arrive (%d)\n", result);
      return 1;
    }
    totals.push_back(total);
    blocks.push_back(meter.longestMs());
    cpuBlocks.push_back(meter.longestCpuMs());
    editor->body()->moveCursor(QTextCursor::End);
  }
  // The picture shown must be the whole 2560 × 1600 photograph, scaled to the column with its aspect kept.
  QTextBlock picture = editor->body()->document()->begin();
  while (picture.isValid() && !picture.text().contains(QChar(0xFFFC)))
    picture = picture.next();
  const std::optional<QSizeF> shown = editor->attachments()->contentSize(picture, 800);
  if (!shown || *shown != QSizeF(800, 500)) {
    std::fprintf(stderr, "the picture is not shown at its size\n");
    return 1;
  }
  std::printf("BENCH attach_image_4mp_ms %.2f ms\n", bench::percentile(totals, 0.5));
  std::printf("BENCH attach_image_4mp_longest_block_ms %.2f ms\n", bench::percentile(blocks, 0.5));
  std::printf("BENCH attach_image_4mp_worst_block_ms %.2f ms\n", *std::max_element(blocks.begin(), blocks.end()));
  std::printf("BENCH attach_image_4mp_longest_block_cpu_ms %.2f ms\n", bench::percentile(cpuBlocks, 0.5));
  std::printf("BENCH attach_image_4mp_worst_block_cpu_ms %.2f ms\n",
              *std::max_element(cpuBlocks.begin(), cpuBlocks.end()));
  std::fflush(stdout);
  editor.reset();
  session->dispose();
  return 0;
}
