#include "core/document/markdown_encoder.h"
#include "unit/document/document_corpus.h"
#include "unit/editor/test_support.h"

#include <QFile>
#include <QProcess>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <map>

namespace velmo {
namespace {

const QString kCmark = QStringLiteral("/usr/bin/cmark");

// Block structure of a CommonMark reading of `markdown`: block element names (headings with their level, lists
// with their kind, code blocks with their info string), children in brackets; inline content is left out except
// line breaks inside a paragraph, which show how table rows were read.
std::string blockOutline(const std::string& markdown) {
  QProcess cmark;
  cmark.start(kCmark, {QStringLiteral("--to"), QStringLiteral("xml")});
  if (!cmark.waitForStarted()) return "<cmark did not start>";
  cmark.write(QByteArray::fromStdString(markdown));
  cmark.closeWriteChannel();
  if (!cmark.waitForFinished(10000)) return "<cmark did not finish>";
  static const QStringList kBlocks = {"heading",     "paragraph",      "list",       "item",     "code_block",
                                      "block_quote", "thematic_break", "html_block", "softbreak"};
  QXmlStreamReader xml(cmark.readAllStandardOutput());
  std::string outline;
  std::vector<bool> open; // per element: whether it was written
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const QString name = xml.name().toString();
      const bool block = kBlocks.contains(name);
      open.push_back(block);
      if (!block) continue;
      if (!outline.empty() && outline.back() != '[') outline += ' ';
      outline += name.toStdString();
      const auto attributes = xml.attributes();
      if (name == "heading") outline += attributes.value("level").toString().toStdString();
      if (name == "list") outline += "(" + attributes.value("type").toString().toStdString() + ")";
      if (name == "code_block") outline += "(" + attributes.value("info").toString().toStdString() + ")";
      outline += '[';
    } else if (xml.isEndElement()) {
      if (open.back()) {
        if (outline.back() == '[') {
          outline.pop_back();
        } else {
          outline += ']';
        }
      }
      open.pop_back();
    }
  }
  return outline;
}

TEST(MarkdownCmark, CorpusExportsReadBackWithTheExpectedStructure) {
  if (!QFile::exists(kCmark)) GTEST_SKIP() << "cmark is not installed";
  test::ensureGuiApp();
  // Tables come out as one paragraph per table (plain CommonMark has no tables), one line per row. Nesting is one tab
  // per level: CommonMark reads the first level as a nested list; deeper tabs, and an ordered item starting at a
  // number other than 1 right below a paragraph, are read as code or continuation text.
  const std::map<std::string, std::string> expected = {
      {"empty_note", ""},
      {"page_without_children", ""},
      {"paragraph_styles", "paragraph"},
      {"headings_levels", "heading1 heading2 heading3 heading4 heading5 heading6 paragraph"},
      {"lists_nested_three_deep",
       "list(bullet)[item[paragraph[softbreak softbreak softbreak] code_block() list(ordered)[item[paragraph]]] "
       "item[paragraph]]"},
      {"quote_code_divider",
       "block_quote[paragraph] code_block() code_block() code_block(rust) thematic_break thematic_break"},
      {"table_new_and_filled", "paragraph[softbreak softbreak] paragraph[softbreak softbreak softbreak]"},
      {"table_nested_in_list",
       "paragraph list(bullet)[item[paragraph list(bullet)[item[paragraph[softbreak softbreak] paragraph]]]] "
       "paragraph[softbreak]"},
      {"images_and_attachments", "paragraph paragraph paragraph"},
      {"unknown_types_and_keys", "paragraph heading2"},
      {"incomplete_tables", "paragraph[softbreak softbreak] paragraph[softbreak]"},
  };
  for (const auto& document : test::documentCorpus()) {
    const std::string markdown = docToMarkdown(DocJson::parse(document.json));
    const auto it = expected.find(document.name);
    ASSERT_NE(it, expected.end()) << document.name;
    EXPECT_EQ(blockOutline(markdown), it->second) << document.name << ":\n" << markdown;
  }
}

} // namespace
} // namespace velmo
