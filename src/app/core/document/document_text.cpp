/*
 * Builds the JSON of an empty note and flattens a stored note into plain text. documentPlainText
 * starts at the "document" member and appendTreeLines goes down from there, a block before its
 * children, while one string passed by reference collects what appendBlockLine adds.
 */
#include "core/document/document_text.h"

#include "core/document/block_type.h"

namespace velmo {
namespace {

void appendTreeLines(const DocJson& node, QString& out, int depth) {
  // Past the depth limit a subtree is left out while its siblings still count; this also bounds
  // the recursion.
  if (depth > kMaxDocumentDepth || !node.is_object()) return;
  if (const auto data = node.find("data"); data != node.end()) appendBlockLine(*data, out);
  const auto children = node.find("children");
  if (children != node.end() && children->is_array()) {
    for (const DocJson& child : *children)
      appendTreeLines(child, out, depth + 1);
  }
}

} // namespace

DocJson emptyDocumentJson() {
  DocJson paragraph = DocJson::object();
  paragraph["type"] = blockTypeName(BlockType::paragraph);
  paragraph["data"] = DocJson::object({{"delta", DocJson::array()}});
  DocJson page = DocJson::object();
  page["type"] = blockTypeName(BlockType::page);
  page["children"] = DocJson::array({std::move(paragraph)});
  DocJson document = DocJson::object();
  document["document"] = std::move(page);
  return document;
}

QString documentPlainText(const DocJson& document) {
  QString text;
  if (document.is_object()) {
    if (const auto root = document.find("document"); root != document.end()) appendTreeLines(*root, text, 0);
  }
  // An empty "delta" still gives a line break, so the empty note yields "\n" and trims to nothing.
  return text.trimmed();
}

void appendBlockLine(const DocJson& blockData, QString& out) {
  if (!blockData.is_object()) return;
  const auto delta = blockData.find("delta");
  if (delta == blockData.end() || !delta->is_array()) return;
  forEachRun(*delta, [&](const std::string& text, const DocJson&) { out += QString::fromStdString(text); });
  out += u'\n';
}

} // namespace velmo
