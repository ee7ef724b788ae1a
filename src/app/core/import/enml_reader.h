#pragma once

#include "core/document/note_document.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace velmo {

// The block that stands for an Evernote picture or file named by its MD5 hash (hex), or none when the export holds
// no usable data under that hash.
using MediaLookup = std::function<std::optional<Block>(const QString& hash)>;

struct EnmlBlocks {
  std::vector<Block> blocks;
  QStringList missingMedia; // hashes named by the text that the lookup did not know
  bool encrypted = false;   // the text held encrypted parts, which are left out
  bool readable = true;     // false: the text is not well-formed; `blocks` holds what came before the fault
};

// The text of an Evernote note (ENML: XHTML inside <en-note>) as blocks: paragraphs, headings, bulleted, numbered
// and to-do lists (the old <en-todo> and the newer styled lists), quotes, code, dividers, tables with their cells'
// text, pictures and files through `media`, and the inline styles the editor knows. Entities are never loaded from
// outside; HTML's named characters (&nbsp; and the like) are known without a document type.
EnmlBlocks readEnml(const QByteArray& content, const MediaLookup& media);

} // namespace velmo
