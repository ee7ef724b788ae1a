// Editor open/save cost, Markdown encoding and the vault export, on inputs generated here.
#include "core/document/block_nodes.h"
#include "core/document/markdown_encoder.h"
#include "core/store/model.h"
#include "editor/bench_document.h"
#include "features/editor/qtext/text_document_reader.h"
#include "features/editor/qtext/text_document_writer.h"
#include "features/export/markdown_export.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmo {
namespace {

// Times building a QTextDocument from a generated note, reading it back, encoding the note as
// Markdown and exporting a generated vault. Each step runs several times through median, which
// takes wall and processor time around a callback, and report prints the results as BENCH lines.
// The one note built in main feeds the first three steps, while makeVault prepares separate input
// for the export. Reading back needs the shared document to be filled first, and its text must
// match the source note or the run ends with an error.
double cpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Timing {
  double wallMs;
  double cpuMs;
};

// Medians of wall-clock and process CPU time; on a busy shared machine the CPU time shows the work itself.
Timing median(int runs, const std::function<void()>& body) {
  std::vector<double> wall;
  std::vector<double> cpu;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    // The process clock counts the time of all threads, so a body that uses several can show more
    // processor time than wall time.
    const double cpuStart = cpuMs();
    timer.start();
    body();
    wall.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    cpu.push_back(cpuMs() - cpuStart);
  }
  // The two lists are sorted apart, so the wall and processor medians may come from different
  // runs. With 7 runs the middle is index 3; runs must be at least 1, or there is no element to
  // read.
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

void report(const std::string& name, double value, const char* unit) {
  std::printf("BENCH %s %.2f %s\n", name.c_str(), value, unit);
  std::fflush(stdout);
}

void reportMs(const std::string& name, const Timing& timing) {
  report(name, timing.wallMs, "ms");
  report(name + "_cpu", timing.cpuMs, "ms");
}

VaultExportInput makeVault(const QString& blobDir) {
  VaultExportInput input;
  constexpr int kFolders = 50;
  constexpr int kNotes = 1000;
  constexpr int kAttachments = 100;
  for (int f = 0; f < kFolders; ++f) {
    Folder folder;
    folder.id = QStringLiteral("folder-%1").arg(f);
    folder.name = QStringLiteral("Folder %1").arg(f % 10); // repeated names exercise numbering
    // Folders 10 to 49 sit under the first ten: folder-13, 23, 33 and 43 all lie in folder-3, and
    // all are named "Folder 3" like their parent.
    if (f >= 10) folder.parentId = QStringLiteral("folder-%1").arg(f % 10);
    input.folders.push_back(folder);
  }
  QDir().mkpath(blobDir);
  const QByteArray blob(32 * 1024, 'x');
  for (int a = 0; a < kAttachments; ++a) {
    QFile file(QDir(blobDir).filePath(QStringLiteral("blob-%1").arg(a)));
    if (file.open(QIODevice::WriteOnly)) file.write(blob);
  }
  const NoteDocument body = makeDocument(30);
  for (int n = 0; n < kNotes; ++n) {
    Note note;
    note.id = newId();
    // Titles repeat every 200 notes and folders every 50, so notes 0, 200, 400, 600 and 800 share
    // both title and folder.
    note.title = QStringLiteral("Note %1").arg(n % 200);
    note.folderId = QStringLiteral("folder-%1").arg(n % kFolders);
    NoteDocument doc = body;
    if (n % 10 == 0) {
      // Every tenth note gets one attachment: note 990 takes blob-99, the last of the 100 files
      // written above, and 32768 matches their 32 * 1024 bytes.
      const std::string id = "blob-" + std::to_string(n / 10);
      doc.root.children.push_back(attachmentNode(id, "application/octet-stream", "file " + id + ".bin", 32768));
    }
    note.doc = doc.toJson();
    input.notes.push_back(std::move(note));
  }
  for (int t = 0; t < 200; ++t) {
    Task task;
    task.title = QStringLiteral("Task %1").arg(t);
    task.due = QDate(2025, 3, 1 + t % 28);
    task.details = QStringLiteral("first\nsecond");
    input.tasks.push_back(task);
  }
  input.sources.english = true;
  // The folder path is captured by value because blobDir refers to the caller's temporary string,
  // which is gone by the time the export asks for a file.
  input.sources.attachmentFile = [blobDir](const QString& id) -> QCoro::Task<QString> {
    co_return QDir(blobDir).filePath(id);
  };
  return input;
}

} // namespace
} // namespace velmo

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  using namespace velmo;

  // An optional argument limits the run to the figures whose name contains it (for profiling one of them).
  const std::string only = argc > 1 ? argv[1] : "";
  const auto wanted = [&](const char* name) {
    // Only base names are tested, so "10k" selects the first three figures, while "cpu" selects
    // none.
    return only.empty() || std::string(name).find(only) != std::string::npos;
  };

  const NoteDocument doc = makeDocument(10'000);
  const DocJson json = doc.toJson();

  if (wanted("doc_to_qtextdocument_10k_blocks_ms")) {
    // Documents are released outside the timed part, as the editor releases the previous one a frame later.
    std::vector<std::unique_ptr<QTextDocument>> opened;
    reportMs("doc_to_qtextdocument_10k_blocks_ms", median(7, [&] {
               opened.push_back(std::make_unique<QTextDocument>());
               toTextDocument(doc, *opened.back());
             }));
  }

  QTextDocument document;
  toTextDocument(doc, document);
  std::size_t written = 0;
  if (wanted("doc_from_qtextdocument_10k_blocks_ms")) {
    reportMs("doc_from_qtextdocument_10k_blocks_ms",
             median(7, [&] { written += fromTextDocument(document).toText().size(); }));
  }
  if (fromTextDocument(document).toText() != doc.toText()) {
    std::fprintf(stderr, "round trip changed the document\n");
    return 1;
  }

  if (wanted("markdown_10k_blocks_ms")) {
    reportMs("markdown_10k_blocks_ms", median(11, [&] { written += docToMarkdown(json).size(); }));
  }
  if (!wanted("export_vault_1k_notes_s")) return 0;

  QTemporaryDir temp;
  const VaultExportInput input = makeVault(temp.filePath("blobs"));
  int run = 0;
  const Timing exportTime = median(3, [&] {
    // The export consumes its input, so each run moves from a fresh copy, and making that copy is
    // part of the measured time.
    VaultExportInput copy = input;
    copy.stamp = QStringLiteral("bench-%1").arg(run++);
    const ExportResult result = QCoro::waitFor(exportVault(temp.filePath("out"), std::move(copy)));
    written += static_cast<std::size_t>(result.noteCount);
  });
  report("export_vault_1k_notes_s", exportTime.wallMs / 1000.0, "s");
  report("export_vault_1k_notes_cpu_s", exportTime.cpuMs / 1000.0, "s");
  return written > 0 ? 0 : 1;
}
