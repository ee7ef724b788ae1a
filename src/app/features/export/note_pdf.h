#pragma once

#include "core/store/model.h"
#include "features/export/markdown_export.h"

#include <QHash>
#include <QImage>
#include <QLocale>
#include <QString>
#include <qcoro/qcorotask.h>

class QPagedPaintDevice;

namespace velmo {

// The pictures of a note's document, by blob id, read from the device's copies (fetched first when needed). One that
// cannot be had is left out: the printout names it in its place.
QCoro::Task<QHash<QString, QImage>> notePictures(Note note, ExportSources sources);

// Prints the note with its pictures onto `device` (a PDF writer or a printer) and returns the number of pages.
// Throws ExportError, or DocumentFormatError for a document that does not read.
QCoro::Task<int> printNote(QPagedPaintDevice& device, Note note, ExportSources sources);

// Writes the note as a PDF file to `path` (".pdf" appended when missing), on the paper of `locale`. Returns the path
// written. Throws as printNote does.
QCoro::Task<QString> exportNotePdfTo(QString path, Note note, ExportSources sources,
                                     QLocale locale = QLocale::system());

} // namespace velmo
