/*
 * Builds one shared, read-only list of named JSON documents for tests to loop over. The list is
 * made on the first call of documentCorpus() and handed out by reference, so callers pay for it
 * once and see the same order each time. Its entries run from a bare page through styles, lists,
 * code, tables and files to block types, keys and table shapes that do not fit the usual pattern.
 * Each entry is text rather than a parsed tree, which keeps key order, number form and escapes
 * exactly as written.
 */
#pragma once

#include <string>
#include <vector>

namespace velmo::test {

// Documents in exactly the form the program writes them, covering every block type, style and nesting.
struct CorpusDocument {
  // Short label that tells the entries apart, for example in a failure message. Each one is
  // distinct in the list below, and a new entry should keep it so.
  std::string name;
  // The whole document as compact text, with no spaces or line breaks between tokens. Details that
  // a parsed tree could lose are part of the data: "children" stands before "data" in a block, and
  // 160.0 is written with its decimal, so a reader that sorts keys or turns 160.0 into 160 no
  // longer reproduces the text.
  std::string json;
};

// Being inline, the function has a single definition across all the test sources that include the
// header, and they share its one static list. The returned reference stays valid until static
// objects are destroyed at exit, and const keeps one test from changing what the next one reads.
inline const std::vector<CorpusDocument>& documentCorpus() {
  // Adjacent raw strings join into one document, so a line break in the source adds nothing to the
  // JSON, and a comma belongs inside the quotes. The delimiter j lets the text contain quotes and
  // brackets freely. A \n inside is two characters, a JSON escape that becomes a line break only
  // on parsing. Table cells go column by column: a two by two table lists column 0 with rows 0 and
  // 1, then column 1. An edit here must keep colsLen times rowsLen equal to the number of cells,
  // except in incomplete_tables.
  static const std::vector<CorpusDocument> corpus = {
      {"empty_note", R"j({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})j"},
      {"page_without_children", R"j({"document":{"type":"page"}})j"},
      {"paragraph_styles",
       R"j({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"plain "},)j"
       R"j({"insert":"bold","attributes":{"bold":true}},{"insert":" "},{"insert":"it","attributes":{"italic":true}},)j"
       R"j({"insert":"u","attributes":{"underline":true}},{"insert":"s","attributes":{"strikethrough":true}},)j"
       R"j({"insert":"code","attributes":{"code":true}},{"insert":"link","attributes":{"href":"https://example.com"}},)j"
       R"j({"insert":"all","attributes":{"italic":true,"bold":true,"href":"mailto:a@b.c","underline":true}},)j"
       R"j({"insert":"off","attributes":{"bold":false}},{"insert":"tinted","attributes":{"font_color":"0xFF00FF00"}},)j"
       R"j({"insert":" Привет 👋 end"}]}}]}})j"},
      {"headings_levels",
       R"j({"document":{"type":"page","children":[{"type":"heading","data":{"delta":[{"insert":"One"}],"level":1}},)j"
       R"j({"type":"heading","data":{"delta":[{"insert":"Two"}],"level":2}},)j"
       R"j({"type":"heading","data":{"delta":[{"insert":"Three"}],"level":3}},)j"
       R"j({"type":"heading","data":{"delta":[{"insert":"Four"}],"level":4}},)j"
       R"j({"type":"heading","data":{"delta":[{"insert":"Five"}],"level":5}},)j"
       R"j({"type":"heading","data":{"delta":[],"level":6}},{"type":"paragraph","data":{"delta":[{"insert":"b"}]}}]}})j"},
      {"lists_nested_three_deep",
       R"j({"document":{"type":"page","children":[{"type":"bulleted_list","children":[{"type":"numbered_list",)j"
       R"j("children":[{"type":"todo_list","children":[{"type":"paragraph","data":{"delta":[{"insert":"deep"}]}},)j"
       R"j({"type":"divider"},{"type":"code","data":{"delta":[{"insert":"let x;\nx = 1;"}]}},)j"
       R"j({"type":"image","data":{"url":"vn://blob/0d6f1c3e-9a4b-4c2d-8e1f-123456789abc","align":"left","name":"p.png"}}],)j"
       R"j("data":{"checked":true,"delta":[{"insert":"done item"}]}},{"type":"todo_list","data":{"checked":false,)j"
       R"j("delta":[{"insert":"open"}]}}],"data":{"delta":[{"insert":"third"}],"number":3}},)j"
       R"j({"type":"numbered_list","data":{"delta":[{"insert":"fourth"}]}}],"data":{"delta":[{"insert":"x"}]}},)j"
       R"j({"type":"bulleted_list","data":{"delta":[{"insert":"y"}]}}]}})j"},
      {"quote_code_divider",
       R"j({"document":{"type":"page","children":[{"type":"quote","data":{"delta":[{"insert":"said "},)j"
       R"j({"insert":"this","attributes":{"bold":true}}]}},{"type":"code","data":{"delta":[{"insert":"a\n\nb\n"}]}},)j"
       R"j({"type":"code","data":{"delta":[]}},{"type":"code","data":{"delta":[{"insert":"call(x);"}],"language":"rust"}},)j"
       R"j({"type":"divider"},{"type":"divider"},{"type":"paragraph","data":{"delta":[]}}]}})j"},
      {"table_new_and_filled",
       R"j({"document":{"type":"page","children":[{"type":"table","children":[)j"
       R"j({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[]}}],"data":{"colPosition":0,"rowPosition":0}},)j"
       R"j({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[]}}],"data":{"colPosition":0,"rowPosition":1}},)j"
       R"j({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[]}}],"data":{"colPosition":1,"rowPosition":0}},)j"
       R"j({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[]}}],"data":{"colPosition":1,"rowPosition":1}}],)j"
       R"j("data":{"colsLen":2,"rowsLen":2,"colDefaultWidth":160.0,"rowDefaultHeight":40.0,"colMinimumWidth":40.0}},)j"
       R"j({"type":"table","children":[)j"
       R"j({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[{"insert":"a","attributes":{"bold":true}}]}}],"data":{"colPosition":0,"rowPosition":0}},)j"
       R"j({"type":"table/cell","children":[{"type":"heading","data":{"delta":[{"insert":"b"}],"level":2}}],"data":{"colPosition":0,"rowPosition":1}},)j"
       R"j({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[{"insert":"c"}]}}],"data":{"colPosition":0,"rowPosition":2}}],)j"
       R"j("data":{"colsLen":1,"rowsLen":3,"colDefaultWidth":160.0,"rowDefaultHeight":40.0,"colMinimumWidth":40.0}}]}})j"},
      {"table_nested_in_list",
       R"j({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"before"}]}},)j"
       R"j({"type":"bulleted_list","children":[{"type":"bulleted_list","children":[{"type":"table","children":[)j"
       R"j({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[{"insert":"1"}]}}],"data":{"colPosition":0,"rowPosition":0}},)j"
       R"j({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[{"insert":"2"}]}}],"data":{"colPosition":1,"rowPosition":0}}],)j"
       R"j("data":{"colsLen":2,"rowsLen":1,"colDefaultWidth":160.0,"rowDefaultHeight":40.0,"colMinimumWidth":40.0}},)j"
       R"j({"type":"paragraph","data":{"delta":[{"insert":"after table"}]}}],"data":{"delta":[{"insert":"inner"}]}}],)j"
       R"j("data":{"delta":[{"insert":"outer"}]}},{"type":"table","children":[)j"
       R"j({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[]}}],"data":{"colPosition":0,"rowPosition":0}}],)j"
       R"j("data":{"colsLen":1,"rowsLen":1,"colDefaultWidth":160.0,"rowDefaultHeight":40.0,"colMinimumWidth":40.0}}]}})j"},
      {"images_and_attachments",
       R"j({"document":{"type":"page","children":[{"type":"image","data":{"url":"vn://blob/7c9e6679-7425-40de-944b-e07fc1f90ae7",)j"
       R"j("align":"left","name":"my photo (1).png"}},{"type":"paragraph","data":{"delta":[]}},)j"
       R"j({"type":"image","data":{"url":"https://example.com/x.png"}},)j"
       R"j({"type":"attachment","data":{"blobId":"16fd2706-8baf-433b-82eb-8c7fada847da","name":"report.pdf",)j"
       R"j("size":1536,"mime":"application/pdf"}},{"type":"paragraph","data":{"delta":[]}}]}})j"},
      {"unknown_types_and_keys",
       R"j({"document":{"type":"page","children":[{"type":"callout","data":{"delta":[{"insert":"note"}],"icon":"💡"}},)j"
       R"j({"type":"math_equation","data":{"formula":"x^2"}},{"type":"paragraph","data":{"delta":[{"insert":"rtl"}],)j"
       R"j("textDirection":"rtl","bgColor":"0x4dffeb3b"}},{"type":"heading","data":{"textDirection":"auto",)j"
       R"j("delta":[{"insert":"h"}],"level":2,"extra":{"nested":[1,2.5,"x"]}}},{"type":"grid","children":[)j"
       R"j({"type":"paragraph","data":{"delta":[{"insert":"kid"}]}}]}]}})j"},
      {"incomplete_tables",
       R"j({"document":{"type":"page","children":[{"type":"table","children":[{"type":"table/cell","children":[)j"
       R"j({"type":"paragraph","data":{"delta":[{"insert":"lonely"}]}}],"data":{"colPosition":0,"rowPosition":0}}],)j"
       R"j("data":{"colsLen":2,"rowsLen":2}},{"type":"table","data":{"colsLen":"2","rowsLen":1}},)j"
       R"j({"type":"table","children":[{"type":"table/cell","data":{"colPosition":0}}],"data":{"colsLen":1,"rowsLen":1}}]}})j"},
  };
  // Near misses are kept apart on purpose and should not be tidied into one another: a page with
  // no "children" key beside one holding an empty paragraph, "bold":false beside no attribute at
  // all, and code blocks with and without a language. In incomplete_tables the first table
  // declares 2 by 2, so four cells, but holds one; the second gives colsLen as the string "2" and
  // has no cells; the third has a cell without rowPosition. Code that looks up cells by position
  // has to cope with all three.
  return corpus;
}

} // namespace velmo::test
