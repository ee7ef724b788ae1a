/*
 * Checks the three-way merge of notes, where base is the common starting point, mine this device's
 * version and theirs the server's. Small builders put together stored JSON, and mergeCases() gives
 * one table of cases to three tests: exact results, identities such as merge(base, x, x) = x, and
 * agreement between merging texts and merging parsed items. The expected results show the policy:
 * changes in different places combine, and where both sides changed the same characters theirs
 * stays in place and mine is kept as a labelled copy. A seeded random test repeats the main rules
 * on generated edits.
 */
#include "core/document/document_merge.h"

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>

namespace velmo {
namespace {

const std::string kLabel = "This device:";

Json run(const std::string& text, Json attributes = Json::object()) {
  Json r = Json{{"insert", text}};
  if (!attributes.empty()) r["attributes"] = std::move(attributes);
  return r;
}

Json textBlock(const std::string& type, const std::string& text, Json children = Json::array()) {
  Json block = Json{{"type", type}};
  if (!children.empty()) block["children"] = std::move(children);
  // Empty text gives an empty delta, not a run with an empty insert. setWords() ends up here when
  // a paragraph has lost its last word.
  block["data"] = Json{{"delta", text.empty() ? Json::array() : Json::array({run(text)})}};
  return block;
}

Json para(const std::string& text) {
  return textBlock("paragraph", text);
}

Json heading(const std::string& text) {
  Json block = Json{{"type", "heading"}, {"data", Json{{"delta", Json::array({run(text)})}, {"level", 1}}}};
  return block;
}

Json todo(bool checked, const std::string& text) {
  return Json{{"type", "todo_list"}, {"data", Json{{"checked", checked}, {"delta", Json::array({run(text)})}}}};
}

Json bullet(const std::string& text, Json children = Json::array()) {
  return textBlock("bulleted_list", text, std::move(children));
}

// The column comes first, so cell(0, 1, b) is the second row of the first column.
Json cell(int col, int row, const std::string& text) {
  return Json{{"type", "table/cell"},
              {"children", Json::array({para(text)})},
              {"data", Json{{"colPosition", col}, {"rowPosition", row}}}};
}

Json table(const std::string& a, const std::string& b) {
  return Json{{"type", "table"},
              {"children", Json::array({cell(0, 0, a), cell(0, 1, b)})},
              {"data", Json{{"colsLen", 1}, {"rowsLen", 2}}}};
}

// Expected form of local text that lost its place to the server's: the label and a space in bold,
// then the text in a run of its own without the bold.
Json quote(const std::string& text) {
  return Json{{"type", "quote"},
              {"data", Json{{"delta", Json::array({run(kLabel + " ", Json{{"bold", true}}), run(text)})}}}};
}

// Used where a whole block is kept instead of its text alone: the label stands in a quote by
// itself and the block follows it unchanged.
Json labelOnly() {
  return Json{{"type", "quote"}, {"data", Json{{"delta", Json::array({run(kLabel + " ", Json{{"bold", true}})})}}}};
}

Json doc(std::vector<Json> blocks) {
  Json children = Json::array();
  for (Json& block : blocks)
    children.push_back(std::move(block));
  return Json{{"document", Json{{"type", "page"}, {"children", std::move(children)}}}};
}

// merged is read by the first test only. Cases added in GivesWhatTheItemMergeGives leave it as
// Json(), because there the expected result comes from mergeNoteItem().
struct MergeCase {
  const char* name;
  Json base, mine, theirs, merged;
  int conflicts = 0;
};

// The cases also go through the identities and the text merge, so a new one has to hold there too.
// A worked clash: base "plan", mine "plot" and theirs "plum" differ in the same last two
// characters, so "plum" stays, "plot" follows as a quote and conflicts is 1. In "the quick brown
// fox", mine adds "very " and theirs " jumps" at different places, so both go in and conflicts
// stays 0. Where both sides insert at one place, or both rewrite a block, theirs comes first.
std::vector<MergeCase> mergeCases() {
  const Json a = para("Alpha");
  const Json b = para("Bravo");
  const Json c = para("Charlie");
  return {
      {"edit on mine only", doc({a, b}), doc({a, para("Bravo!")}), doc({a, b}), doc({a, para("Bravo!")})},
      {"edit on theirs only", doc({a, b}), doc({a, b}), doc({para("Alpha!"), b}), doc({para("Alpha!"), b})},
      {"edits in different blocks", doc({heading("Secret plan Zebra"), b, c}),
       doc({heading("A-edit Secret plan Zebra"), b, c}), doc({heading("Secret plan Zebra"), b, para("Charlie B-edit")}),
       doc({heading("A-edit Secret plan Zebra"), b, para("Charlie B-edit")})},
      {"one paragraph, different places", doc({para("the quick brown fox")}), doc({para("the very quick brown fox")}),
       doc({para("the quick brown fox jumps")}), doc({para("the very quick brown fox jumps")})},
      {"one paragraph, same characters: theirs in place, mine quoted after it", doc({a, para("plan"), c}),
       doc({a, para("plot"), c}), doc({a, para("plum"), c}), doc({a, para("plum"), quote("plot"), c}), 1},
      {"inserts on both sides", doc({a, c}), doc({a, para("mine"), c}), doc({para("theirs"), a, c}),
       doc({para("theirs"), a, para("mine"), c})},
      {"inserts at the same place: theirs first", doc({a, c}), doc({a, para("mine"), c}), doc({a, para("theirs"), c}),
       doc({a, para("theirs"), para("mine"), c})},
      {"the same insert on both sides stays once", doc({a}), doc({a, b}), doc({a, b}), doc({a, b})},
      {"delete on one side, edit elsewhere on the other", doc({a, b, c}), doc({a, c}), doc({a, b, para("Charlie!")}),
       doc({a, para("Charlie!")})},
      {"server deleted what this device edited: the local text stays, quoted", doc({a, b, c}),
       doc({a, para("Bravo edited"), c}), doc({a, c}), doc({a, quote("Bravo edited"), c}), 1},
      {"this device deleted what the server edited: the server's edit stays", doc({a, b, c}), doc({a, c}),
       doc({a, para("Bravo edited"), c}), doc({a, para("Bravo edited"), c}), 1},
      {"a move on one side follows that side, the other side's edit comes along", doc({a, b, c}), doc({b, c, a}),
       doc({para("Alpha edited"), b, c}), doc({b, c, para("Alpha edited")})},
      {"moves on both sides: theirs decides the place", doc({a, b, c, para("Delta")}), doc({b, c, para("Delta"), a}),
       doc({b, c, a, para("Delta")}), doc({b, c, a, para("Delta")})},
      {"nested list items merge inside their parent", doc({bullet("top", Json::array({bullet("one"), bullet("two")}))}),
       doc({bullet("top", Json::array({bullet("one and more"), bullet("two")}))}),
       doc({bullet("top", Json::array({bullet("one"), bullet("two"), bullet("three")}))}),
       doc({bullet("top", Json::array({bullet("one and more"), bullet("two"), bullet("three")}))})},
      {"a nested overlap keeps the whole top block both ways", doc({bullet("top", Json::array({bullet("plan")}))}),
       doc({bullet("top", Json::array({bullet("plot")}))}), doc({bullet("top", Json::array({bullet("plum")}))}),
       doc({bullet("top", Json::array({bullet("plum")})), labelOnly(), bullet("top", Json::array({bullet("plot")}))}),
       1},
      {"blocks rewritten on both sides are both kept", doc({a}), doc({para("Zulu")}), doc({para("Yankee")}),
       doc({para("Yankee"), para("Zulu")})},
      {"table cells edited on both sides", doc({table("x", "y")}), doc({table("x1", "y")}), doc({table("x", "y2")}),
       doc({table("x1", "y2")})},
      {"to-do checked on one side, edited on the other", doc({todo(false, "buy milk")}), doc({todo(true, "buy milk")}),
       doc({todo(false, "buy oat milk")}), doc({todo(true, "buy oat milk")})},
      {"styles on one side, words on the other", doc({para("Hello world")}),
       doc({Json{{"type", "paragraph"},
                 {"data", Json{{"delta", Json::array({run("Hello "), run("world", Json{{"bold", true}})})}}}}}),
       doc({para("Hello world!")}),
       doc({Json{
           {"type", "paragraph"},
           {"data", Json{{"delta", Json::array({run("Hello "), run("world", Json{{"bold", true}}), run("!")})}}}}})},
      {"a heading turned into a paragraph on one side, edited on the other", doc({heading("Title")}),
       doc({Json{{"type", "paragraph"}, {"data", Json{{"delta", Json::array({run("Title")})}, {"level", 1}}}}}),
       doc({heading("Title two")}),
       doc({Json{{"type", "paragraph"}, {"data", Json{{"delta", Json::array({run("Title two")})}, {"level", 1}}}}})},
  };
}

TEST(DocumentMerge, MergesBlockByBlockAndTextByText) {
  for (const MergeCase& c : mergeCases()) {
    SCOPED_TRACE(c.name);
    const std::optional<DocumentMerge> merged = mergeDocument(c.base, c.mine, c.theirs, kLabel);
    ASSERT_TRUE(merged.has_value());
    // Comparing the dumped text is stricter than comparing values: 1 and 1.0 are equal as Json but
    // print differently.
    EXPECT_EQ(merged->doc.dump(), c.merged.dump());
    EXPECT_EQ(merged->conflicts, c.conflicts);
  }
}

TEST(DocumentMerge, SameSidesBaseSidesAndMergingAgainChangeNothing) {
  for (const MergeCase& c : mergeCases()) {
    SCOPED_TRACE(c.name);
    for (const Json& x : {c.mine, c.theirs}) {
      EXPECT_EQ(mergeDocument(c.base, x, x, kLabel)->doc, x) << "merge(base, x, x) = x";
      EXPECT_EQ(mergeDocument(c.base, c.base, x, kLabel)->doc, x) << "merge(base, base, y) = y";
      EXPECT_EQ(mergeDocument(c.base, x, c.base, kLabel)->doc, x) << "merge(base, x, base) = x";
    }
    const Json merged = mergeDocument(c.base, c.mine, c.theirs, kLabel)->doc;
    EXPECT_EQ(mergeDocument(c.base, c.mine, c.theirs, kLabel)->doc, merged) << "deterministic";
    // Once pushed, the merged version is the new base and the server's: nothing more to merge.
    EXPECT_EQ(mergeDocument(c.theirs, merged, c.theirs, kLabel)->doc, merged);
    // With a conflict the rule isn't claimed: after "plan" became "plot" here and "plum" there,
    // the merged text holds "plum" and mine still says "plot", so the same characters clash again.
    if (c.conflicts == 0) {
      // Mine's changes are in the result already; merging them in again adds nothing.
      EXPECT_EQ(mergeDocument(c.base, c.mine, merged, kLabel)->doc, merged) << "stable when applied twice";
    }
  }
}

TEST(DocumentMerge, UnreadableDocumentsAreNotMerged) {
  const Json good = doc({para("x")});
  for (const Json& bad : {Json(nullptr), Json{{"document", 3}}, Json{{"document", Json{{"type", 1}}}},
                          Json{{"document", Json{{"type", "page"}, {"children", "no"}}}}}) {
    // Base and theirs are the same here, where the rule merge(base, x, base) = x would simply hand
    // back mine. An unreadable mine has to be refused all the same.
    EXPECT_FALSE(mergeDocument(good, bad, good, kLabel).has_value()) << bad.dump();
    EXPECT_FALSE(mergeDocument(bad, good, doc({para("y")}), kLabel).has_value()) << bad.dump();
  }
}

Json noteItem(const std::string& title, const Json& document, bool pinned = false,
              const std::string& updatedAt = "2025-03-14T08:05:07.123Z") {
  return Json{{"title", title},         {"folderId", nullptr}, {"pinned", pinned},
              {"tags", Json::array()},  {"doc", document},     {"createdAt", "2025-01-01T00:00:00.000Z"},
              {"updatedAt", updatedAt}, {"trashedAt", nullptr}};
}

TEST(NoteItemMerge, TitleAsTextDocumentByBlocksOtherFieldsByKey) {
  const Json base = noteItem("Secret plan", doc({para("a")}));
  const Json mine = noteItem("Secret plan Zebra", doc({para("a"), para("mine")}), true, "2025-03-14T09:00:00.000Z");
  const Json theirs = noteItem("My secret plan", doc({para("a!")}), false, "2025-03-14T08:30:00.000Z");
  // Mine adds " Zebra" and theirs turns "Secret" into "My secret", which gives "My secret plan
  // Zebra". pinned comes from mine, the one side that changed it. updatedAt is theirs, 08:30,
  // though mine's 09:00 is later, so the newest time doesn't decide.
  const std::optional<NoteMerge> merged = mergeNoteItem(base, mine, theirs, kLabel);
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(merged->item.dump(),
            noteItem("My secret plan Zebra", doc({para("a!"), para("mine")}), true, "2025-03-14T08:30:00.000Z").dump());
  EXPECT_EQ(merged->conflicts, 0);
  EXPECT_TRUE(merged->bothChanged.empty()) << "updatedAt is not a change of the user's";

  // A title changed two ways keeps the server's; this device's goes to the top of the document.
  const std::optional<NoteMerge> clash =
      mergeNoteItem(noteItem("Plan", doc({para("a")})), noteItem("Plot", doc({para("a")})),
                    noteItem("Plum", doc({para("a")})), kLabel);
  ASSERT_TRUE(clash.has_value());
  EXPECT_EQ(clash->item.dump(), noteItem("Plum", doc({quote("Plot"), para("a")})).dump());
  EXPECT_EQ(clash->conflicts, 1);

  // The titles are readable, but one unreadable document makes the whole item fail, so no
  // half-merged note comes back.
  EXPECT_FALSE(mergeNoteItem(base, noteItem("x", Json{{"document", 1}}), theirs, kLabel).has_value());
}

// The merge of texts must give exactly what the merge of items gives: title, document text and conflicts.
void expectTextMergeAsItemMerge(const std::string& baseTitle, const Json& base, const std::string& mineTitle,
                                const Json& mine, const std::string& theirsTitle, const Json& theirs) {
  const auto item = [](const std::string& title, const Json& document) {
    return Json{{"title", title}, {"doc", document}};
  };
  const std::optional<NoteMerge> expected =
      mergeNoteItem(item(baseTitle, base), item(mineTitle, mine), item(theirsTitle, theirs), kLabel);
  ASSERT_TRUE(expected.has_value());
  const std::string baseText = base.dump();
  const std::string mineText = mine.dump();
  const std::string theirsText = theirs.dump();
  const std::optional<NoteTextMerge> merged =
      mergeNoteText({baseTitle, baseText}, {mineTitle, mineText}, {theirsTitle, theirsText}, kLabel);
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(merged->title, expected->item["title"].get<std::string>());
  // The item merge's document is dumped, so the text merge has to match it byte for byte, in key
  // order, spacing and escapes.
  EXPECT_EQ(merged->doc, expected->item["doc"].dump());
  EXPECT_EQ(merged->conflicts, expected->conflicts);
}

TEST(NoteTextMerge, GivesWhatTheItemMergeGives) {
  // The page's own fields and the document's other keys take part too.
  Json framed = doc({para("a"), para("b")});
  framed["document"]["data"] = Json{{"bgColor", "red"}};
  Json framedMine = framed;
  framedMine["document"]["children"].push_back(para("c"));
  Json framedTheirs = framed;
  framedTheirs["document"]["data"]["bgColor"] = "blue";
  framedTheirs["extra"] = 1;
  std::vector<MergeCase> cases = mergeCases();
  cases.push_back({"page fields", framed, framedMine, framedTheirs, Json(), 0});
  // Quotes and backslashes in texts, also right before a closing quote.
  cases.push_back({"escapes", doc({para(R"(say "hi" \)"), para(R"(\)"), para("tab\tline")}),
                   doc({para(R"(say "hi" \)"), para(R"(\ "mine")"), para("tab\tline")}),
                   doc({para(R"(say "hi" \ theirs)"), para(R"(\)"), para("tab\tline")}), Json(), 0});
  cases.push_back({"an empty page", Json{{"document", Json{{"type", "page"}}}}, doc({para("x")}),
                   Json{{"document", Json{{"type", "page"}}}}, Json(), 0});
  // No title change, a change on mine only, and a clash. The clash also puts a quote of "Plot" at
  // the top of the document, so the title's outcome changes the document's text as well.
  const std::vector<std::array<std::string, 3>> titles = {
      {"Plan", "Plan", "Plan"}, {"Plan", "Plan A", "Plan"}, {"Plan", "Plot", "Plum"}};
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [base, mine, theirs] : titles) {
      SCOPED_TRACE(mine + " / " + theirs);
      expectTextMergeAsItemMerge(base, c.base, mine, c.mine, theirs, c.theirs);
      expectTextMergeAsItemMerge(base, c.base, mine, c.base, theirs, c.theirs);
      expectTextMergeAsItemMerge(base, c.base, mine, c.mine, theirs, c.base);
      expectTextMergeAsItemMerge(base, c.base, mine, c.mine, theirs, c.mine);
    }
  }
}

TEST(NoteTextMerge, LeavesTextsItCannotCutToTheItemMerge) {
  const std::string good = doc({para("x")}).dump();
  // The second text is valid JSON and differs from the empty page accepted above by one space
  // after a colon, so readable input can be refused as well. A number as a child's type or a list
  // as a child's data is refused too, which means the checks reach below the page.
  for (const std::string bad : {R"({"document":{"type":"page","children":[{"type":1}]}})",
                                R"({"document": {"type":"page"}})", R"({"document":{"type":"page","children":"no"}})",
                                R"({"document":{"type":"page","children":[{"type":"paragraph","data":[]}]}})",
                                R"({"doc":{"type":"page"}})", R"({"document":{"type":"page"})", "null"}) {
    EXPECT_FALSE(mergeNoteText({"t", good}, {"t", bad}, {"t", good}, kLabel).has_value()) << bad;
    EXPECT_FALSE(mergeNoteText({"t", bad}, {"t", good}, {"t", good}, kLabel).has_value()) << bad;
  }
}

} // namespace
} // namespace velmo

namespace velmo {
namespace {

// The words of a block's own text.
std::vector<std::string> blockWords(const Json& block) {
  std::vector<std::string> words;
  // The page, a table and a table cell have no delta, so they have no words of their own;
  // wordsIn() reaches the texts below them.
  if (!block.contains("data") || !block["data"].contains("delta")) return words;
  // The runs are joined before splitting, so a word that styling or merging cut into two runs
  // still counts as one: "w0" and "a" give "w0a".
  std::string text;
  for (const Json& run : block["data"]["delta"])
    text += run["insert"].get<std::string>();
  std::istringstream in(text);
  for (std::string w; in >> w;)
    words.push_back(w);
  return words;
}

// Random edits of random paragraphs on two sides: every word either side typed must be in the merge (in place, or
// in a quote where both sides changed the same characters), and sides that touched different paragraphs never
// conflict. VELMO_SEED picks the run.
class RandomEdits {
public:
  // The same seed gives the same edits. The tag marks who typed a word and mustn't start with "w",
  // the first letter of every base word, since that letter decides what may be deleted.
  RandomEdits(std::uint32_t seed, std::string tag) : random_(seed), tag_(std::move(tag)) {}

  Json edit(Json doc, int count) {
    Json& blocks = doc["document"]["children"];
    for (int i = 0; i < count; ++i) {
      // One past the last block is allowed so that a new paragraph can go at the end. The other
      // branches therefore check at against the size, which also covers a document left without
      // blocks.
      const std::size_t at = random_() % (blocks.size() + 1);
      // Values 2 and 3 both land in default, so typing a word comes up two times in five and the
      // others once each.
      switch (random_() % 5) {
      case 0: // a new paragraph
        blocks.insert(blocks.begin() + static_cast<long>(at), para(word()));
        break;
      case 4: { // a paragraph of the base deleted, unless a word was typed into it
        if (at >= blocks.size()) break;
        const std::vector<std::string> words = blockWords(blocks[at]);
        // rfind with position 0 tests only the start of the word. One typed word such as "M0"
        // keeps the paragraph; an empty paragraph passes, as all_of holds for no words.
        if (std::all_of(words.begin(), words.end(), [](const std::string& w) { return w.rfind('w', 0) == 0; }))
          blocks.erase(blocks.begin() + static_cast<long>(at));
        break;
      }
      case 1: // a word dropped from a paragraph
        if (at < blocks.size()) setWords(blocks[at], withoutOneWord(blockWords(blocks[at])));
        break;
      default: // a word typed into a paragraph
        if (at < blocks.size()) setWords(blocks[at], withOneMore(blockWords(blocks[at])));
      }
    }
    return doc;
  }

  const std::vector<std::string>& typed() const { return typed_; }

private:
  std::string word() {
    // Numbered by the count so far: M0, M1, M2. No word repeats within a side, and different tags
    // keep the sides apart, so finding a word in the merge shows that this very edit survived.
    typed_.push_back(tag_ + std::to_string(typed_.size()));
    return typed_.back();
  }
  static void setWords(Json& block, const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words)
      text += (text.empty() ? "" : " ") + w;
    block = para(text);
  }
  std::vector<std::string> withoutOneWord(std::vector<std::string> words) {
    // Only words of the base go: a typed word is never taken back.
    std::vector<std::size_t> base;
    // Positions of base words: for "w0a M2 w0c" they are 0 and 2. With none, the words come back
    // unchanged and no remainder by zero is taken.
    for (std::size_t i = 0; i < words.size(); ++i)
      if (words[i].rfind("w", 0) == 0) base.push_back(i);
    if (!base.empty()) words.erase(words.begin() + static_cast<long>(base[random_() % base.size()]));
    return words;
  }
  std::vector<std::string> withOneMore(std::vector<std::string> words) {
    // The range includes the end, so an empty paragraph gets its word at 0. word() draws nothing
    // from random_, so the order in which the two arguments are evaluated doesn't change the
    // edits.
    words.insert(words.begin() + static_cast<long>(random_() % (words.size() + 1)), word());
    return words;
  }

  // The standard fixes the numbers mt19937 gives for a seed, and the code takes remainders instead
  // of using distributions, whose results may vary between libraries. A seed therefore replays the
  // same edits elsewhere.
  std::mt19937 random_;
  std::string tag_;
  std::vector<std::string> typed_;
};

// Every word of every text in the tree, quotes included.
std::set<std::string> wordsIn(const Json& block) {
  std::set<std::string> words;
  for (const std::string& word : blockWords(block))
    words.insert(word);
  if (block.contains("children"))
    for (const Json& child : block["children"])
      words.merge(wordsIn(child));
  return words;
}

TEST(DocumentMergeSoak, EveryTypedWordSurvivesAndDisjointEditsNeverConflict) {
  bool fromEnvironment = false;
  const std::uint32_t seed = qEnvironmentVariableIntValue("VELMO_SEED", &fromEnvironment);
  // The flag decides, not the value, so VELMO_SEED=0 counts as a seed; unset or not a number falls
  // back to 27, which makes ordinary runs repeat. The variable seeds this outer generator, while
  // the round seed in a failure's trace seeds the one below.
  std::mt19937 seeds(fromEnvironment ? seed : 27u);
  for (int round = 0; round < 300; ++round) {
    const std::uint32_t roundSeed = seeds();
    SCOPED_TRACE("round seed " + std::to_string(roundSeed));
    std::mt19937 random(roundSeed);
    std::vector<Json> blocks;
    // Between 3 and 14 paragraphs. Paragraph 2 reads "w2a w2b w2c", so no two blocks of the base
    // are equal, which the search in changed() needs.
    for (int i = 0, n = 3 + static_cast<int>(random() % 12); i < n; ++i)
      blocks.push_back(para("w" + std::to_string(i) + "a w" + std::to_string(i) + "b w" + std::to_string(i) + "c"));
    const Json base = doc(blocks);
    RandomEdits mineEdits(random(), "M");
    RandomEdits theirsEdits(random(), "T");
    const Json mine = mineEdits.edit(base, 1 + static_cast<int>(random() % 4));
    const Json theirs = theirsEdits.edit(base, 1 + static_cast<int>(random() % 4));
    const std::optional<DocumentMerge> merged = mergeDocument(base, mine, theirs, kLabel);
    ASSERT_TRUE(merged.has_value());
    const std::string text = merged->doc.dump();
    const std::set<std::string> present = wordsIn(merged->doc["document"]);
    for (const auto* side : {&mineEdits, &theirsEdits})
      for (const std::string& word : side->typed())
        EXPECT_TRUE(present.count(word)) << word << " lost in " << text << "\nmine " << mine.dump() << "\ntheirs "
                                         << theirs.dump();
    // A base block counts as touched when no equal block is left on that side, wherever it stands,
    // so insertions around it don't matter. An edited block can't become equal again: typed words
    // stay and dropped words are never put back.
    const auto changed = [&](const Json& side, std::size_t i) {
      const Json& children = side["document"]["children"];
      return std::find(children.begin(), children.end(), blocks[i]) == children.end();
    };
    bool overlap = false;
    for (std::size_t i = 0; i < blocks.size(); ++i)
      overlap = overlap || (changed(mine, i) && changed(theirs, i));
    // Checked in one direction only. Two edits to one paragraph may still fit together, and two
    // deletions of it agree, so an overlap doesn't have to mean a conflict.
    if (!overlap) {
      EXPECT_EQ(merged->conflicts, 0) << text;
    }
    EXPECT_EQ(mergeDocument(base, mine, theirs, kLabel)->doc, merged->doc) << "deterministic";
    expectTextMergeAsItemMerge("t", base, "t", mine, "t", theirs);
  }
}

} // namespace
} // namespace velmo
