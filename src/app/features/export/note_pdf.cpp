/*
 * Prints a note with its pictures onto a paged device, which may be a printer or a PDF file.
 * exportNotePdfTo sets up a PDF writer and passes it to printNote, which first waits for
 * notePictures to load the images and only then lays out and prints the pages in one go.
 */
#include "features/export/note_pdf.h"

#include "core/document/block_nodes.h"
#include "core/document/block_type.h"
#include "core/document/note_document.h"
#include "features/export/note_printout.h"

#include <QFileInfo>
#include <QPdfWriter>

namespace velmo {
namespace {

// Walks the block tree depth first, a block before its children, and keeps each id once: pictures
// a, b, a give a, b, so a repeated picture is fetched once. Image blocks whose url holds no blob
// id are passed over.
void collectPictureIds(const Block& block, QStringList& ids) {
  if (isBlockType(block.type, BlockType::image)) {
    if (const DocJson* url = block.attribute("url")) {
      if (const std::optional<std::string> id = blobIdOf(*url)) {
        const QString blobId = QString::fromStdString(*id);
        if (!ids.contains(blobId)) ids << blobId;
      }
    }
  }
  for (const Block& child : block.children)
    collectPictureIds(child, ids);
}

} // namespace

QCoro::Task<QHash<QString, QImage>> notePictures(Note note, ExportSources sources) {
  QHash<QString, QImage> pictures;
  const std::optional<NoteDocument> document = NoteDocument::fromJson(note.doc);
  if (!document || !sources.attachmentFile) co_return pictures;
  QStringList ids;
  collectPictureIds(document->root, ids);
  for (const QString& id : ids) {
    QString file;
    try {
      file = co_await sources.attachmentFile(id);
    } catch (const std::exception&) {
      continue; // not on this device and not to be had now: named in its place
    }
    QImage image(file);
    // A file that does not decode as an image gives a null QImage and is left out, just like one
    // that could not be fetched.
    if (!image.isNull()) pictures.insert(id, std::move(image));
  }
  co_return pictures;
}

QCoro::Task<int> printNote(QPagedPaintDevice& device, Note note, ExportSources sources) {
  // Read before the sources are moved into notePictures; the note is copied there because the
  // printout still needs it.
  const bool english = sources.english;
  QCoro::Task<QHash<QString, QImage>> loading = notePictures(note, std::move(sources));
  const QHash<QString, QImage> pictures = co_await std::move(loading);
  co_return NotePrintout(note, pictures, english).print(device);
}

QCoro::Task<QString> exportNotePdfTo(QString path, Note note, ExportSources sources, QLocale locale) {
  // The test ignores case: "plan.PDF" stays as it is, while "plan.md" becomes "plan.md.pdf". The
  // folder check below therefore sees the final name.
  if (!path.toLower().endsWith(QLatin1String(".pdf"))) path += QStringLiteral(".pdf");
  if (QFileInfo(path).isDir()) throw ExportError("the path is a folder");
  QPdfWriter writer(path);
  writer.setResolution(300);
  writer.setTitle(note.title);
  writer.setCreator(QStringLiteral("VelmoNotes"));
  writer.setPageLayout(NotePrintout::pageLayoutFor(locale));
  QCoro::Task<int> printing = printNote(writer, std::move(note), std::move(sources));
  co_await std::move(printing);
  co_return path;
}

} // namespace velmo
