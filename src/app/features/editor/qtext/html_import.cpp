/*
 * Lets Qt parse the HTML into a temporary document and turns each of its text blocks into one note
 * block. The result is flat: all blocks become direct children of the root, so nested lists and
 * table cells lose their nesting.
 */
#include "features/editor/qtext/html_import.h"

#include "core/document/block_nodes.h"
#include "features/editor/qtext/block_format.h"
#include "features/editor/qtext/run_format.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <algorithm>

namespace velmo {

NoteDocument documentFromHtml(const QString& html) {
  QTextDocument foreign;
  foreign.setHtml(html);
  NoteDocument note;
  for (QTextBlock block = foreign.begin(); block.isValid(); block = block.next()) {
    Block out = paragraphNode();
    if (const int level = block.blockFormat().headingLevel(); level > 0) {
      // Deeper headings are capped: h5 becomes level 3.
      out = headingNode(std::min(level, 3));
    } else if (QTextList* list = block.textList()) {
      const auto style = list->format().style();
      // Only decimal lists stay numbered; lettered and roman ones become bulleted.
      out = style == QTextListFormat::ListDecimal ? numberedNode() : bulletedNode();
    }
    Delta runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      DocJson attributes = runAttributes(fragment.charFormat());
      // Parsed HTML never carries kInlineCode, so a fixed-pitch font marks code here.
      if (fragment.charFormat().fontFixedPitch()) attributes["code"] = true;
      QString text = fragment.text();
      text.remove(QChar(kObjectReplacement));
      text.replace(QChar(kLineSeparator), QLatin1Char(' '));
      runs.push_back({text.toStdString(), attributes});
    }
    out.setText(runs);
    note.root.children.push_back(std::move(out));
  }
  return note;
}

} // namespace velmo
