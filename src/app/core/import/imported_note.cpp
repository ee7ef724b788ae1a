/*
 * Ties the blocks of an imported document to the files they need while those files have no blob
 * ids yet. Image and attachment blocks carry ids made from a file's index; one walk over the tree
 * lists the indexes in use, and a later walk swaps the ids for those of the stored files. Both
 * walks recognise a block through the same helper, so they agree on what counts as a placeholder.
 */
#include "core/import/imported_note.h"

#include "core/document/block_nodes.h"
#include "core/document/block_type.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace velmo {
namespace {

const QString kPlaceholderPrefix = QStringLiteral("import-file-");

// Reads the index back from an id: "import-file-12" gives 12. Other ids, and the prefix without a
// number after it, give none.
std::optional<std::size_t> placeholderIndex(const std::string& id) {
  const QString text = QString::fromStdString(id);
  if (!text.startsWith(kPlaceholderPrefix)) return std::nullopt;
  bool ok = false;
  const qulonglong index = text.mid(kPlaceholderPrefix.size()).toULongLong(&ok);
  if (!ok) return std::nullopt;
  return static_cast<std::size_t>(index);
}

// The placeholder a block names, if it is an image or attachment made by a reader.
std::optional<std::size_t> fileOf(const Block& block) {
  if (isBlockType(block.type, BlockType::attachment)) {
    const DocJson* id = block.attribute("blobId");
    return id != nullptr && id->is_string() ? placeholderIndex(id->get<std::string>()) : std::nullopt;
  }
  // An image keeps its id inside a url, so the id is taken out first; a url without a placeholder
  // gives none and the block is left as it is.
  if (isBlockType(block.type, BlockType::image)) {
    const DocJson* url = block.attribute("url");
    const std::optional<std::string> id = url != nullptr ? blobIdOf(*url) : std::nullopt;
    return id ? placeholderIndex(*id) : std::nullopt;
  }
  return std::nullopt;
}

// False when the block is to be removed.
bool bind(Block& block, const std::vector<std::optional<BoundFile>>& bound) {
  if (const std::optional<std::size_t> index = fileOf(block)) {
    // An index past the end of bound is treated like a file that was not stored.
    if (*index >= bound.size() || !bound[*index]) return false;
    const BoundFile& file = *bound[*index];
    if (isBlockType(block.type, BlockType::image)) {
      block.data["url"] = std::string(kBlobUrlPrefix) + file.blobId.toStdString();
    } else {
      block.data["blobId"] = file.blobId.toStdString();
      block.data["size"] = file.size;
      block.data["mime"] = file.mime.toStdString();
    }
    return true;
  }
  // A parent block stays even when its last child is removed.
  std::erase_if(block.children, [&](Block& child) { return !bind(child, bound); });
  return true;
}

void collect(const Block& block, std::vector<std::size_t>& out) {
  if (const std::optional<std::size_t> index = fileOf(block)) {
    // Each index is listed once, in the order in which the document first names it.
    if (std::find(out.begin(), out.end(), *index) == out.end()) out.push_back(*index);
    return;
  }
  for (const Block& child : block.children)
    collect(child, out);
}

} // namespace

std::vector<std::size_t> referencedFiles(const NoteDocument& doc) {
  std::vector<std::size_t> out;
  collect(doc.root, out);
  return out;
}

QString filePlaceholder(std::size_t index) {
  return kPlaceholderPrefix + QString::number(index);
}

void bindFiles(NoteDocument& doc, const std::vector<std::optional<BoundFile>>& bound) {
  bind(doc.root, bound);
  if (doc.root.children.empty()) doc.root.children.push_back(paragraphNode());
}

bool isPictureName(const QString& name) {
  static const QSet<QString> kPictures = {QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                          QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp")};
  // Goes by the last extension in lower case: "Scan.PNG" and "a.b.png" count. The file's data is
  // not looked at.
  return kPictures.contains(QFileInfo(name).suffix().toLower());
}

} // namespace velmo
