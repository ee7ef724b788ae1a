#pragma once

#include "core/import/imported_note.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class QIODevice;

namespace velmo {

// Keeps the data of one Evernote resource (picture or file) until it is stored, as a file whose name ends in
// `fileName`'s extension; gives its path, or none when it cannot be kept.
using ResourceStash = std::function<std::optional<QString>(const QByteArray& data, const QString& fileName)>;

// Reads one Evernote export file (".enex"): every <note> with its title, created and updated times, tags and text
// (see readEnml), its resources decoded from Base64 and checked against the MD5 hashes its text names them by.
// The notes go into one folder named `folderName`. A resource over the size limit, one whose data is damaged, and a
// picture the text names but the export lacks are listed as skipped; a resource no text names is attached at the
// end of its note. A fault in the file ends the reading with the notes read so far and a skip for the rest. External
// entities and document types are never loaded. `cancelled` is asked between notes.
ImportPlan readEnex(QIODevice& device, const QString& folderName, const ResourceStash& stash,
                    const std::function<bool()>& cancelled = {});

} // namespace velmo
