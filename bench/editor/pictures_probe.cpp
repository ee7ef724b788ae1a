// Opens the 10,000-block note and runs the event loop until every picture in it has left its loading frame, then a
// little longer so that the work they leave behind is done too: the CPU the editor spends after opening a note full
// of pictures (for profiling with callgrind; prints the time to settle and the process' CPU time).
#include "common/offline_session.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/theme/velmo_theme.h"
#include "editor/bench_document.h"
#include "features/editor/attachments/attachment_views.h"
#include "features/editor/body/block_editor.h"
#include "features/editor/qtext/block_format.h"
#include "features/editor/screen/note_editor.h"
#include "support/await_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  velmo::applyVelmoTheme(app);
  using namespace velmo;
  QTemporaryDir dir;
  const std::unique_ptr<NotesSession> session = bench::offlineSession(dir.path());
  NotesNav nav;
  Note note = session->createNote(std::nullopt);
  // A second argument sets the note's length in blocks.
  NoteDocument doc = makeDocument(argc > 2 ? std::max(100, std::atoi(argv[2])) : 10'000);
  // With an argument "real", every picture is a stored file of its own (decoded on worker threads, arriving one by
  // one); otherwise their files are missing and each shows its error frame.
  if (argc > 1 && std::string(argv[1]) == "real") {
    int made = 0;
    for (Block& block : doc.root.children) {
      if (!block.is(BlockType::image)) continue;
      QImage image(900, 600, QImage::Format_RGB32);
      image.fill(QColor::fromHsv(made % 360, 200, 100 + made % 150));
      const QString path = dir.filePath(QStringLiteral("p%1.png").arg(made));
      image.save(path);
      QCoro::Task<BlobInfo> adding = session->addAttachment(path, QStringLiteral("p.png"));
      const BlobInfo blob = test::awaitTask(std::move(adding));
      block = blobImageNode(blob.id.toStdString(), "p.png");
      ++made;
    }
  }
  note.doc = doc.toJson();
  session->saveNote(note);

  QElapsedTimer watch;
  watch.start();
  const std::clock_t cpuStart = std::clock();
  auto editor = std::make_unique<NoteEditor>(note.id, *session, nav);
  editor->resize(1280, 820);
  editor->show();
  editor->repaint();
  // As in the editor benchmark: the note has been laid out to its end, so every picture has been asked for.
  editor->body()->document()->size();
  QStringList urls;
  for (QTextBlock block = editor->body()->document()->begin(); block.isValid(); block = block.next()) {
    if (blockType(block) != BlockType::image) continue;
    const BlockInfo info = blockInfo(block);
    urls.append(QString::fromStdString(info.data.value("url", std::string())));
  }
  const auto settled = [&] {
    for (const QString& url : urls) {
      const auto state = editor->attachments()->pictureState(url);
      if (!state || *state == AttachmentViews::PictureState::loading) return false;
    }
    return true;
  };
  while (!settled() && watch.elapsed() < 60'000)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  int unseen = 0;
  int loading = 0;
  for (const QString& url : urls) {
    const auto state = editor->attachments()->pictureState(url);
    unseen += state ? 0 : 1;
    loading += state == AttachmentViews::PictureState::loading ? 1 : 0;
  }
  std::printf("unseen=%d loading=%d\n", unseen, loading);
  const qint64 settledMs = watch.elapsed();
  do {
    QEventLoop tail;
    QTimer::singleShot(300, &tail, &QEventLoop::quit);
    tail.exec();
  } while (editor->body()->storedTextPreparation().running());
  std::printf("pictures=%lld settled_ms=%lld cpu_ms=%.0f\n", static_cast<long long>(urls.size()),
              static_cast<long long>(settledMs), 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC);
  // What re-laying out the pictures' blocks costs in the laid-out note, one way or another (thread CPU time).
  QTextDocument& document = *editor->body()->document();
  std::vector<int> pictures;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (blockType(block) == BlockType::image) pictures.push_back(block.position());
  }
  const auto cpuMs = [](const auto& work) {
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
  };
  for (const int count : {1, 4, 16, 64}) {
    const double each = cpuMs([&] {
      for (int i = 0; i < count; ++i)
        document.markContentsDirty(pictures[i * pictures.size() / count], 1);
      document.size();
    });
    std::printf("mark_each count=%d cpu_ms=%.1f\n", count, each);
  }
  const double range = cpuMs([&] {
    document.markContentsDirty(pictures.front(), pictures.back() - pictures.front() + 1);
    document.size();
  });
  std::printf("mark_range all cpu_ms=%.1f\n", range);
  const double paused = cpuMs([&] {
    const QSizeF page = document.pageSize();
    document.setPageSize(QSizeF(0, 0));
    for (const int position : pictures)
      document.markContentsDirty(position, 1);
    document.setPageSize(page);
    document.size();
  });
  std::printf("paused all cpu_ms=%.1f\n", paused);
  editor.reset();
  session->dispose();
  return 0;
}
