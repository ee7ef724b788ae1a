// Scenario timings of an import into a fresh account: 1,000 notes of about 4 KB with 200 pictures, from a Markdown
// folder and from one Evernote export file, read, written with their attachments (the store indexes each note) and
// sealed as the next sync run seals them. Inputs are generated here.
#include "common/bench_timing.h"
#include "common/offline_session.h"
#include "core/crypto/vault_crypto.h"
#include "core/state/import_run.h"
#include "core/state/notes_session.h"
#include "support/await_task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace velmo {
namespace {

constexpr int kNotes = 1000;
// Must divide kNotes evenly: the generators give a picture to each note whose number is a multiple
// of kNotes / kPictures, here 1000 / 200 = 5, so notes 0, 5 up to 995. measure() aborts when the
// imported count differs.
constexpr int kPictures = 200;
// Keep this a multiple of 4. picture() fills whole 32-bit words, 10,240 of them here, and a
// remainder would stay uninitialized.
constexpr int kPictureBytes = 40 * 1024;
constexpr int kRounds = 3;

// Noise under a PNG name, not a decodable image. The seed depends only on the note's number, so
// both input formats carry the same bytes and repeated runs measure the same data.
QByteArray picture(int i) {
  QByteArray bytes(kPictureBytes, Qt::Uninitialized);
  QRandomGenerator random(static_cast<quint32>(i + 1));
  random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
  return bytes;
}

// About 4 KB of Markdown: headings, styled paragraphs, lists, to-dos, a table and code.
QByteArray markdownNote(int i) {
  QByteArray text = "# Note " + QByteArray::number(i) + "\n\n";
  for (int part = 0; part < 6; ++part) {
    text += "## Part " + QByteArray::number(part) + "\n\n";
    text += "Plain words of note " + QByteArray::number(i) +
            " with **bold**, _italic_ and a "
            "[link](https://example.com/" +
            QByteArray::number(i) + ") in a sentence that runs on a little.\n\n";
    text += "* first point\n\n* second point\n\t* nested point\n\n- [ ] open thing\n\n- [x] done thing\n\n";
    text += "|a|b|\n|-|-|\n|one|two|\n\n```\ncode line " + QByteArray::number(part) + "\n```\n\n";
  }
  return text;
}

// Leaves en-note open on purpose: enexFile() may still append an en-media element and then writes
// the closing tag.
QByteArray enmlNote(int i) {
  QByteArray text = "<en-note>";
  for (int part = 0; part < 6; ++part) {
    text += "<h2>Part " + QByteArray::number(part) + "</h2><div>Plain words of note " + QByteArray::number(i) +
            " with <b>bold</b>, <i>italic</i> and a <a href=\"https://example.com/x\">link</a> in a sentence that "
            "runs on a little.</div><ul><li>first point</li><li>second point<ul><li>nested</li></ul></li></ul>"
            "<div><en-todo checked=\"false\"/>open thing</div><div><en-todo checked=\"true\"/>done thing</div>"
            "<table><tr><td>a</td><td>b</td></tr><tr><td>one</td><td>two</td></tr></table><pre>code line</pre>";
  }
  return text;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) std::abort();
}

// Notes go round ten folders by i % 10. Since pictures fall on multiples of 5, they all land in
// Folder 0 and Folder 5, 100 in each. Links are relative, so each attachments folder has to sit
// beside the notes that use it.
QString markdownFolder(const QString& root) {
  for (int i = 0; i < kNotes; ++i) {
    const QString dir = QDir(root).filePath(QStringLiteral("Folder %1").arg(i % 10));
    QByteArray text = markdownNote(i);
    if (i % (kNotes / kPictures) == 0) {
      const QString name = QStringLiteral("picture-%1.png").arg(i);
      writeFile(QDir(dir).filePath(QStringLiteral("attachments/") + name), picture(i));
      text += "![" + name.toUtf8() + "](attachments/" + name.toUtf8() + ")\n";
    }
    writeFile(QDir(dir).filePath(QStringLiteral("Note %1.md").arg(i)), text);
  }
  return root;
}

QString enexFile(const QString& root) {
  QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><en-export>";
  for (int i = 0; i < kNotes; ++i) {
    xml += "<note><title>Note " + QByteArray::number(i) +
           "</title><created>20240101T100000Z</created>"
           "<tag>bench</tag><content><![CDATA[" +
           enmlNote(i);
    // A resource belongs after the content element, so it is held here until the CDATA section is
    // closed. The note refers to it by the MD5 of the raw bytes, not of their base64 form.
    QByteArray resource;
    if (i % (kNotes / kPictures) == 0) {
      const QByteArray data = picture(i);
      xml += "<en-media type=\"image/png\" hash=\"" + QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex() +
             "\"/>";
      resource = "<resource><data encoding=\"base64\">" + data.toBase64() + "</data><mime>image/png</mime></resource>";
    }
    xml += "</en-note>]]></content>" + resource + "</note>";
  }
  xml += "</en-export>";
  const QString path = QDir(root).filePath(QStringLiteral("Notebook.enex"));
  writeFile(path, xml);
  return path;
}

// What the next sync run seals before anything goes out: every written item and every stored attachment.
void sealEverything(NotesSession& session, const VaultCrypto& vault) {
  // The total makes use of each sealed result and shows at the end that there was something to
  // seal; zero aborts the run.
  qint64 sealed = 0;
  for (const DirtyItem& item : session.store().dirtyItems(1'000'000)) {
    sealed +=
        vault.sealItemText(item.id, kindName(item.kind), QByteArrayView(item.text.data(), item.text.size())).size();
  }
  for (const BlobInfo& blob : session.store().pendingBlobs()) {
    QFile file(*blob.localPath);
    if (!file.open(QIODevice::ReadOnly)) std::abort();
    sealed += VaultCrypto::seal(vault.keyBytes(), file.readAll(), VaultCrypto::blobAad(blob.id)).size();
  }
  if (sealed == 0) std::abort();
}

// Each round imports into a new, empty account, so nothing from an earlier round is found or
// sealed again. Creating the account and the key stays outside the stopwatch; import and sealing
// are inside. The figure printed is the median wall time.
void measure(const char* name, ImportSource::Kind kind, const QString& source) {
  const VaultCrypto vault = VaultCrypto::generate();
  std::vector<bench::Sample> samples;
  for (int round = 0; round < kRounds; ++round) {
    QTemporaryDir account;
    const std::unique_ptr<NotesSession> session = bench::offlineSession(account.path());
    const bench::Stopwatch watch;
    ImportRun run(*session, ImportSource{kind, {source}});
    test::awaitTask(run.run(), std::chrono::minutes(5));
    sealEverything(*session, vault);
    bench::Sample sample = watch.elapsed();
    if (run.notesWritten() != kNotes || run.filesWritten() != kPictures) {
      std::fprintf(stderr, "%s: %d notes, %d files\n", name, run.notesWritten(), run.filesWritten());
      std::abort();
    }
    // Converted to seconds, although the fields are named for milliseconds.
    samples.push_back({sample.wallMs / 1000, sample.cpuMs / 1000});
  }
  std::vector<double> wall;
  for (const bench::Sample& sample : samples)
    wall.push_back(sample.wallMs);
  std::printf("BENCH %s %.3f s\n", name, bench::percentile(wall, 0.5));
  // Flushed at once because a later std::abort() would discard buffered output when stdout is a
  // pipe or file.
  std::fflush(stdout);
}

} // namespace
} // namespace velmo

int main() {
  velmo::test::ensureQtApp();
  QTemporaryDir inputs;
  // A subfolder of its own keeps the export file, written next to it, out of the Markdown import.
  const QString folder = velmo::markdownFolder(QDir(inputs.path()).filePath(QStringLiteral("markdown")));
  const QString enex = velmo::enexFile(inputs.path());
  velmo::measure("import_markdown_1k_notes_s", velmo::ImportSource::Kind::markdownFolder, folder);
  velmo::measure("import_enex_1k_notes_s", velmo::ImportSource::Kind::enexFiles, enex);
  return 0;
}
