// A note of 10,000 blocks of every kind written as a PDF (layout, pages, page numbers, the file): the time from the
// note to the finished file, the median of three runs, with the processor time beside it.

#include "common/bench_timing.h"
#include "editor/bench_document.h"
#include "features/export/markdown_export.h"
#include "features/export/note_pdf.h"
#include "support/await_task.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;

  velmo::Note note = velmo::Note::create();
  note.title = QStringLiteral("Ten thousand blocks");
  note.tags = {QStringLiteral("bench")};
  note.doc = velmo::makeDocument(10000).toJson();
  velmo::ExportSources sources;
  sources.english = true;

  std::vector<velmo::bench::Sample> samples;
  QString written;
  for (int run = 0; run < 3; ++run) {
    const velmo::bench::Stopwatch watch;
    written = velmo::test::awaitTask(
        velmo::exportNotePdfTo(dir.filePath(QStringLiteral("note%1").arg(run)), note, sources, QLocale::c()),
        std::chrono::minutes(5));
    samples.push_back(watch.elapsed());
  }
  std::vector<double> wall;
  std::vector<double> cpu;
  for (const velmo::bench::Sample& sample : samples) {
    wall.push_back(sample.wallMs / 1000);
    cpu.push_back(sample.cpuMs / 1000);
  }
  std::printf("BENCH pdf_export_10k_blocks_s %.2f s\nBENCH pdf_export_10k_blocks_cpu_s %.2f s\n",
              velmo::bench::percentile(wall, 0.5), velmo::bench::percentile(cpu, 0.5));
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {written});
  if (info.waitForFinished(30000)) {
    for (const QByteArray& line : info.readAllStandardOutput().split('\n'))
      if (line.startsWith("Pages:"))
        std::printf("BENCH pdf_export_10k_blocks_pages %s pages\n", line.mid(6).trimmed().constData());
  }
  return 0;
}
