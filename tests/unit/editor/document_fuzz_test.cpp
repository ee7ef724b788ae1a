// Randomised mutations of stored documents: reading, the editor conversion, the editing rules and the Markdown
// encoder must never crash, and a document that went through the editor once must come back unchanged the second
// time. VELMO_FUZZ_ITERATIONS runs it longer (for example under the ASan build).
#include "core/document/block_nodes.h"
#include "core/document/markdown_encoder.h"
#include "features/editor/editing/block_commands.h"
#include "features/editor/qtext/text_document_reader.h"
#include "features/editor/qtext/text_document_writer.h"
#include "unit/document/document_corpus.h"
#include "unit/editor/test_support.h"

#include <QTextBlock>
#include <QTextDocument>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

namespace velmo {
namespace {

// Draws every random choice from one seeded generator, so the result of a call depends on all the
// calls before it. Adding or removing a pick() shifts everything that follows.
class Mutator {
public:
  explicit Mutator(std::uint32_t seed) : random_(seed) {}

  // Gives 0 to n - 1, so n must be at least 1; callers check for empty containers first.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  DocJson randomValue() {
    // Mixes values of the wrong kind with real block type names, so a mutation can also produce a
    // plausible block in a place where it does not belong. 1e300 and 4294967296 do not fit a
    // 32-bit integer, which tests number fields.
    static const std::vector<DocJson> values = {nullptr,
                                                true,
                                                false,
                                                0,
                                                -1,
                                                2,
                                                3.5,
                                                1e300,
                                                4294967296LL,
                                                "",
                                                "x",
                                                "vn://blob/ ",
                                                "vn://blob/id",
                                                "\n",
                                                "\xE2\x80\xA8",
                                                "\xEF\xBF\xBC",
                                                DocJson::array(),
                                                DocJson::object(),
                                                "paragraph",
                                                "table",
                                                "table/cell",
                                                "image",
                                                "attachment",
                                                "divider",
                                                "code",
                                                "heading",
                                                "todo_list",
                                                "numbered_list"};
    return values[static_cast<std::size_t>(pick(static_cast<int>(values.size())))];
  }

  // Changes one randomly chosen place of the tree.
  void mutate(DocJson& value, int depth = 0) {
    // One level in four stops the walk and changes the value there; otherwise it goes down into a
    // random child. A change two levels down thus has a chance of 3/4 * 3/4 * 1/4, about 14
    // percent. Past depth 12 the walk stops in any case, which bounds the recursion.
    if (depth > 12 || pick(4) == 0) {
      switch (pick(6)) {
      case 0:
        value = randomValue();
        return;
      case 1:
        // A change that does not fit the kind of value does nothing, so a round can leave the
        // document as it was.
        if (value.is_object() && !value.empty()) value.erase(value.begin());
        return;
      case 2:
        if (value.is_array() && !value.empty())
          value.push_back(value[static_cast<std::size_t>(pick(static_cast<int>(value.size())))]);
        return;
      case 3:
        // The key may exist already, in which case its value is replaced, or be new to this
        // object.
        if (value.is_object())
          value[keys()[static_cast<std::size_t>(pick(static_cast<int>(keys().size())))]] = randomValue();
        return;
      case 4:
        if (value.is_array() && !value.empty()) value.erase(value.begin() + pick(static_cast<int>(value.size())));
        return;
      default:
        // Wrapping puts a list where the readers expect the value itself and adds a level of
        // nesting.
        value = DocJson::array({value});
        return;
      }
    }
    if (value.is_object() && !value.empty()) {
      // Iterators of a JSON object do not support adding a number, so std::advance takes the steps
      // one at a time.
      auto it = value.begin();
      std::advance(it, pick(static_cast<int>(value.size())));
      mutate(*it, depth + 1);
    } else if (value.is_array() && !value.empty()) {
      mutate(value[static_cast<std::size_t>(pick(static_cast<int>(value.size())))], depth + 1);
    } else {
      // Scalars and empty containers have no child to go down to, so the walk ends by replacing
      // them.
      value = randomValue();
    }
  }

  // Works on bytes and not characters, so it can cut a UTF-8 sequence or break the JSON syntax,
  // which the tree mutations cannot do.
  void mutateText(std::string& text) {
    if (text.empty()) return;
    const auto at = static_cast<std::size_t>(pick(static_cast<int>(text.size())));
    switch (pick(3)) {
    case 0:
      // Removes 0 to 7 bytes; erase() stops at the end of the text if fewer are left.
      text.erase(at, static_cast<std::size_t>(pick(8)));
      break;
    case 1:
      // The literal has exactly ten characters, matching pick(10), so its closing null byte is not
      // drawn.
      text.insert(at, 1, "{}[]\",:0a\\"[pick(10)]);
      break;
    default:
      text[at] = static_cast<char>(pick(256));
      break;
    }
  }

private:
  static const std::vector<std::string>& keys() {
    static const std::vector<std::string> names = {
        "type",    "children", "data",    "delta",       "insert",      "attributes", "retain",
        "delete",  "colsLen",  "rowsLen", "colPosition", "rowPosition", "level",      "number",
        "checked", "url",      "blobId",  "name",        "href",        "bold",       "language"};
    return names;
  }

  std::mt19937 random_;
};

void exerciseEditing(const NoteDocument& note, Mutator& mutator) {
  QTextDocument document;
  toTextDocument(note, document);
  QTextCursor cursor(&document);
  // characterCount() includes the final block separator, so even an empty document gives 1 and the
  // picked position is valid.
  cursor.setPosition(mutator.pick(document.characterCount()));
  switch (mutator.pick(6)) {
  case 0:
    insertBlockNode(cursor, mutator.pick(2) == 0 ? tableNode() : dividerNode());
    break;
  case 1:
    insertAfterSelection(cursor, headingNode(2));
    break;
  case 2:
    codeEnterShortcut(cursor);
    break;
  case 3:
    codeFenceShortcut(cursor);
    break;
  case 4:
    // The second end is drawn freely, so selections run in both directions and may start or end
    // inside a table.
    cursor.setPosition(mutator.pick(document.characterCount()), QTextCursor::KeepAnchor);
    toggleBlockType(cursor, "quote");
    break;
  default:
    insertBlockNode(cursor, blobImageNode("b", "n"));
    break;
  }
  // Whether the command acted does not matter here; whatever it left must still be written as a
  // document that parses.
  EXPECT_TRUE(NoteDocument::parse(fromTextDocument(document).toText()).has_value());
}

TEST(DocumentFuzz, MutatedDocumentsNeverBreakReadersOrTheEditor) {
  test::ensureGuiApp();
  const char* configured = std::getenv("VELMO_FUZZ_ITERATIONS");
  const int iterations = configured != nullptr ? std::atoi(configured) : 400;
  // The fixed seed repeats the same documents on each run with the same standard library. A
  // failing round cannot be started alone, since it depends on the draws before it.
  Mutator mutator(20261214);
  const auto& corpus = test::documentCorpus();
  for (int i = 0; i < iterations; ++i) {
    std::string text = corpus[static_cast<std::size_t>(mutator.pick(static_cast<int>(corpus.size())))].json;
    // One round in five damages the text itself; the others change the parsed tree and so stay
    // valid JSON.
    if (mutator.pick(5) == 0) {
      for (int n = mutator.pick(4) + 1; n > 0; --n)
        mutator.mutateText(text);
    } else {
      DocJson value = DocJson::parse(text);
      for (int n = mutator.pick(4) + 1; n > 0; --n)
        mutator.mutate(value);
      text = value.dump();
    }
    SCOPED_TRACE(text);
    // With exceptions turned off, broken JSON gives a discarded value, which skips the Markdown
    // and attachment checks.
    const DocJson value = DocJson::parse(text, nullptr, false);
    if (!value.is_discarded()) {
      // A format error is an accepted answer to a mutated document; another exception type escapes
      // and fails the test.
      try {
        (void)docToMarkdown(value, [](const std::string&) { return std::optional<std::string>("stored"); });
      } catch (const DocumentFormatError&) {
      }
      (void)noteAttachments(value);
    }
    const auto note = NoteDocument::parse(text);
    // Refusing a damaged document is a valid outcome, so the round ends here.
    if (!note) continue;
    const std::string stored = note->toText();
    ASSERT_TRUE(NoteDocument::parse(stored).has_value());
    QTextDocument document;
    toTextDocument(*note, document);
    // The first pass may tidy a mutated document, so the second is compared with this result and
    // not with the stored text.
    const NoteDocument once = fromTextDocument(document);
    QTextDocument again;
    toTextDocument(once, again);
    ASSERT_EQ(fromTextDocument(again).toText(), once.toText()) << "a second pass through the editor changes nothing";
    exerciseEditing(*note, mutator);
  }
}

} // namespace
} // namespace velmo
