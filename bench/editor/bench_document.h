#pragma once

// The note body the editor benchmarks work on: every block kind, nested list items, a table now and then.

#include "core/document/block_nodes.h"
#include "core/document/note_document.h"

#include <string>

namespace velmo {

inline Block textBlock(Block block, int i) {
  Delta runs = {{"Line " + std::to_string(i) + " with some ordinary words and ", DocJson::object()},
                {"bold", DocJson{{"bold", true}}},
                {" and a ", DocJson::object()},
                {"link", DocJson{{"href", "https://example.com/" + std::to_string(i)}}},
                {" to finish the sentence.", DocJson::object()}};
  block.setText(runs);
  return block;
}

// A note body of `count` blocks mixing every kind, with nested list items and a table now and then.
inline NoteDocument makeDocument(int count) {
  NoteDocument doc;
  int made = 0;
  for (int i = 0; made < count; ++i) {
    switch (i % 10) {
    case 0:
      doc.root.children.push_back(textBlock(headingNode(1 + i % 3), i));
      ++made;
      break;
    case 1:
    case 2:
    case 3:
      doc.root.children.push_back(textBlock(paragraphNode(), i));
      ++made;
      break;
    case 4: {
      Block item = textBlock(bulletedNode(), i);
      item.children.push_back(textBlock(bulletedNode(), i));
      item.children.back().children.push_back(textBlock(todoNode(i % 2 == 0), i));
      doc.root.children.push_back(std::move(item));
      made += 3;
      break;
    }
    case 5:
      doc.root.children.push_back(textBlock(numberedNode(), i));
      ++made;
      break;
    case 6: {
      Block code = codeBlockNode();
      code.setText({{"int main() {\n  return " + std::to_string(i) + ";\n}", DocJson::object()}});
      doc.root.children.push_back(std::move(code));
      ++made;
      break;
    }
    case 7:
      doc.root.children.push_back(textBlock(quoteNode(), i));
      ++made;
      break;
    case 8:
      doc.root.children.push_back(i % 50 == 8 ? tableNode() : dividerNode());
      ++made;
      break;
    default:
      doc.root.children.push_back(blobImageNode("blob-" + std::to_string(i), "picture.png"));
      ++made;
    }
  }
  return doc;
}

} // namespace velmo
