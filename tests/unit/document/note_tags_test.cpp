/*
 * Checks the tag helpers one by one, then the merge of tags inside whole notes. Returned lists are
 * compared in exact order and spelling, so both are part of the result. The last test gives
 * mergeNoteItem three JSON versions of one note, the common base, mine and theirs, and reads back
 * the merged item and the names of the fields that changed on both sides.
 */
#include "core/document/document_merge.h"
#include "core/document/note_tags.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

QStringList list(std::initializer_list<const char*> tags) {
  QStringList out;
  for (const char* tag : tags)
    out << QString::fromUtf8(tag);
  return out;
}

TEST(NoteTags, NormalisedTrimmedAndCutByCharacters) {
  EXPECT_EQ(note_tags::normalized(QStringLiteral("  plans 2027 \t")), QStringLiteral("plans 2027"));
  EXPECT_EQ(note_tags::normalized(QStringLiteral("   ")), QString());
  EXPECT_EQ(note_tags::normalized(QString(70, u'a')), QString(64, u'a'));
  // 64 characters outside the basic plane are 128 code units; the cut never splits a pair.
  QString emoji;
  for (int i = 0; i < 65; ++i)
    emoji += QString::fromUcs4(U"\U0001F34E", 1);
  // 65 emoji make 130 code units, so size() would mislead here; toUcs4() counts whole characters,
  // and one of the 65 must be gone.
  EXPECT_EQ(note_tags::normalized(emoji).toUcs4().size(), 64);
  // A cut that ends on a space leaves no trailing space.
  EXPECT_EQ(note_tags::normalized(QString(63, u'b') + QStringLiteral(" tail")), QString(63, u'b'));
}

TEST(NoteTags, SameTagInAnyLetterCase) {
  EXPECT_TRUE(note_tags::same(QStringLiteral("Работа"), QStringLiteral("работа")));
  // A tag the list already has keeps its spelling when the same word is added in another letter
  // case.
  EXPECT_EQ(note_tags::with(list({"Work"}), QStringLiteral(" work ")), list({"Work"}));
  EXPECT_EQ(note_tags::with(list({"Work"}), QStringLiteral("  ")), list({"Work"}));
  EXPECT_EQ(note_tags::with(list({"Work"}), QStringLiteral(" home ")), list({"Work", "home"}));
  EXPECT_EQ(note_tags::without(list({"Work", "home"}), QStringLiteral("WORK")), list({"home"}));
  // Renaming into a tag the note already has leaves one; renaming keeps the place.
  EXPECT_EQ(note_tags::renamed(list({"a", "Work", "b"}), QStringLiteral("work"), QStringLiteral("job")),
            list({"a", "job", "b"}));
  // The renamed tag would match the "job" already in front, so that entry drops out and the older
  // spelling stays.
  EXPECT_EQ(note_tags::renamed(list({"job", "Work"}), QStringLiteral("work"), QStringLiteral("Job")), list({"job"}));
  // A tag does not count as its own duplicate, so a rename that changes only the letter case still
  // takes effect.
  EXPECT_EQ(note_tags::renamed(list({"work"}), QStringLiteral("work"), QStringLiteral("Work")), list({"Work"}));
}

TEST(NoteTags, ThreeWayMergeKeepsAdditionsAndRemovalsOfBothSides) {
  struct Case {
    const char* what;
    QStringList base, mine, theirs, merged;
  };
  // Expected lists start with the surviving tags of theirs, in their order, and the additions of
  // mine follow: {a}, {a, m} and {a, t} give a, t, m. Where both sides hold a tag in two
  // spellings, the spelling of theirs is kept.
  const Case cases[] = {
      {"both add", list({"a"}), list({"a", "m"}), list({"a", "t"}), list({"a", "t", "m"})},
      {"mine removes, theirs adds", list({"a", "b"}), list({"b"}), list({"a", "b", "t"}), list({"b", "t"})},
      {"theirs removes, mine adds", list({"a", "b"}), list({"a", "b", "m"}), list({"b"}), list({"b", "m"})},
      {"both add one tag in two spellings", list({}), list({"Work"}), list({"work"}), list({"work"})},
      {"a removal wins only where made", list({"a", "b"}), list({"a"}), list({"b"}), list({})},
      {"mine respells, theirs adds", list({"Work"}), list({"work"}), list({"Work", "t"}), list({"Work", "t"})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(note_tags::merged(c.base, c.mine, c.theirs), c.merged) << c.what;
}

Json noteWithTags(const Json& tags, const std::string& title = "Plan") {
  return Json{{"title", title},
              {"folderId", nullptr},
              {"pinned", false},
              {"tags", tags},
              {"doc", {{"document", {{"type", "page"}, {"children", Json::array()}}}}},
              {"createdAt", "2025-01-01T00:00:00.000Z"},
              {"updatedAt", "2025-03-14T08:05:07.123Z"},
              {"trashedAt", nullptr}};
}

TEST(NoteTags, NoteMergeTakesTagsOfBothDevicesWithoutAClash) {
  const std::optional<NoteMerge> merged = mergeNoteItem(noteWithTags({"work", "old"}), noteWithTags({"work", "trip"}),
                                                        noteWithTags({"Work", "old", "plans 2027"}, "Plan!"), "Here");
  ASSERT_TRUE(merged.has_value());
  // Mine dropped "old" and added "trip"; theirs added "plans 2027" and respelled "work". So "old"
  // goes, "Work" keeps their spelling and "trip" comes last.
  EXPECT_EQ(merged->item["tags"], Json({"Work", "plans 2027", "trip"}));
  EXPECT_EQ(merged->item["title"], "Plan!");
  EXPECT_TRUE(merged->bothChanged.empty());

  // A value that is no list of tags merges as a whole: theirs, named as changed both ways.
  const std::optional<NoteMerge> odd =
      mergeNoteItem(noteWithTags({"a"}), noteWithTags({"a", "b"}), noteWithTags(7), "Here");
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(odd->item["tags"], 7);
  EXPECT_EQ(odd->bothChanged, std::vector<std::string>{"tags"});
}

} // namespace
} // namespace velmo
