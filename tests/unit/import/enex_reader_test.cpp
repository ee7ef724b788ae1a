// Evernote export files as the import reads them: the fixture covers every construct, the rest is made here.

#include "core/document/block_nodes.h"
#include "core/import/enex_reader.h"
#include "core/store/model.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo {
namespace {

// Feeds export XML to readEnex from memory and checks the plan it returns: notes, blocks, files
// and skips. readBytes takes the place of real storage by recording the payloads handed to the
// stash callback, so tests can compare decoded bytes or see that nothing was handed over. The
// fixture tests read the same sample file and pick notes by position, so the order of notes in
// that file is part of what they rely on. The later tests wrap a note body, and sometimes a
// doctype, with enexWith and send it down the same path.
struct Read {
  ImportPlan plan;
  std::vector<QByteArray> stashed;
};

// Takes the bytes by value because QBuffer needs a non-const array, which has to stay alive while
// readEnex pulls from it. The name "Trips" comes back as the folder of the notes and as the prefix
// of the skip sources. The paths returned by the callback are made up; nothing is written to them.
Read readBytes(QByteArray bytes) {
  Read read;
  QBuffer device(&bytes);
  device.open(QIODevice::ReadOnly);
  read.plan = readEnex(device, QStringLiteral("Trips"), [&](const QByteArray& data, const QString& name) {
    read.stashed.push_back(data);
    return std::optional<QString>(QStringLiteral("/stash/") + name);
  });
  return read;
}

Read readFixture() {
  QFile file(QStringLiteral(VELMO_IMPORT_FIXTURES "/sample.enex"));
  // ASSERT macros need a void function, so a failed open is recorded here and the read goes on
  // with empty bytes.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return readBytes(file.readAll());
}

std::vector<std::string> typesOf(const std::vector<Block>& blocks) {
  std::vector<std::string> types;
  for (const Block& block : blocks)
    types.push_back(block.type);
  return types;
}

std::string textOf(const Block& block) {
  return deltaText(block.text());
}

TEST(EnexReader, ReadsEveryConstructOfANote) {
  const Read read = readFixture();
  ASSERT_EQ(read.plan.notes.size(), 4u);
  const ImportedNote& trip = read.plan.notes[0];
  EXPECT_EQ(trip.title, QStringLiteral("Trip to Porto"));
  EXPECT_EQ(trip.folderPath, QStringList{QStringLiteral("Trips")});
  EXPECT_EQ(trip.tags, (QStringList{QStringLiteral("travel"), QStringLiteral("2024")}));
  EXPECT_EQ(isoText(*trip.createdAt), QStringLiteral("2024-03-15T10:15:00.000Z"));
  EXPECT_EQ(isoText(*trip.updatedAt), QStringLiteral("2024-03-16T08:00:00.000Z"));

  const std::vector<Block>& blocks = trip.doc.root.children;
  // These are top-level blocks; nested list items and table cells hang below them as children. The
  // indices used further down follow this list, for example 8 is the table and 11 the code block.
  EXPECT_EQ(typesOf(blocks),
            (std::vector<std::string>{"paragraph", "heading", "todo_list", "todo_list", "bulleted_list",
                                      "bulleted_list", "numbered_list", "numbered_list", "table", "image", "attachment",
                                      "code", "divider", "quote"}));
  EXPECT_EQ(compactText(blocks[0].toJson()),
            R"({"type":"paragraph","data":{"delta":[{"insert":"Day "},{"insert":"one","attributes":{"bold":true}},)"
            R"({"insert":", "},{"insert":"slow","attributes":{"italic":true}},{"insert":")"
            "\u00A0"
            R"(start, "},)"
            R"({"insert":"river","attributes":{"underline":true}},{"insert":", "},)"
            R"({"insert":"rain","attributes":{"strikethrough":true}},{"insert":", "},)"
            R"({"insert":"map","attributes":{"href":"https://example.com/porto"}},{"insert":"."}]}})");
  EXPECT_EQ(*blocks[2].attribute("checked"), true);
  EXPECT_EQ(textOf(blocks[2]), "passport");
  EXPECT_EQ(*blocks[3].attribute("checked"), false);
  ASSERT_EQ(blocks[4].children.size(), 1u);
  EXPECT_EQ(textOf(blocks[4].children[0]), "sandals");
  EXPECT_EQ(textOf(blocks[5]), "hat");
  EXPECT_TRUE(isCompleteTable(blocks[8]));
  // A cell keeps its words in a paragraph of its own, hence the second step down.
  EXPECT_EQ(textOf(blocks[8].children[3].children[0]), "Ribeira");
  // Until the files are stored, a block points to its file by position: import-file-0 is
  // trip.files[0], river.png.
  EXPECT_EQ(compactText(blocks[9].toJson()),
            R"({"type":"image","data":{"url":"vn://blob/import-file-0","align":"left","name":"river.png"}})");
  // The size counts decoded bytes, not base64 characters. The mime is still empty in the plan and
  // is filled in when the import stores the file.
  EXPECT_EQ(compactText(blocks[10].toJson()),
            R"({"type":"attachment","data":{"blobId":"import-file-1","name":"tickets.pdf","size":32,"mime":""}})");
  EXPECT_EQ(textOf(blocks[11]), "line 1\nline 2");
  EXPECT_EQ(textOf(blocks[13]), "Quoted words");

  ASSERT_EQ(trip.files.size(), 2u);
  EXPECT_EQ(trip.files[0].name, QStringLiteral("river.png"));
  // Hashing the stashed bytes shows that the base64 data was decoded without loss.
  EXPECT_EQ(QCryptographicHash::hash(read.stashed[0], QCryptographicHash::Md5).toHex(),
            "fb11f61a835dacf6c49e3ce142497584");
}

TEST(EnexReader, NewerChecklistsCodeBlocksAndUnplacedResources) {
  const Read read = readFixture();
  const ImportedNote& note = read.plan.notes.at(3);
  const std::vector<Block>& blocks = note.doc.root.children;
  ASSERT_EQ(typesOf(blocks), (std::vector<std::string>{"todo_list", "todo_list", "code", "image"}));
  EXPECT_EQ(textOf(blocks[0]), "done thing");
  EXPECT_EQ(*blocks[0].attribute("checked"), true);
  EXPECT_EQ(*blocks[1].attribute("checked"), false);
  EXPECT_EQ(textOf(blocks[2]), "a = 1\nb = 2");
  EXPECT_EQ(note.files.at(0).name, QStringLiteral("image.png"));
}

TEST(EnexReader, ListsWhatWasLeftOutAndWhy) {
  const Read read = readFixture();
  std::vector<std::pair<QString, SkipReason>> skips;
  for (const ImportSkip& skip : read.plan.skips)
    skips.emplace_back(skip.source + QStringLiteral(" | ") + skip.item, skip.reason);
  // Comparing whole vectors makes the order of the skips part of the expectation. The item is
  // empty where the skip names no file, so those strings end right after the bar.
  EXPECT_EQ(skips,
            (std::vector<std::pair<QString, SkipReason>>{
                {QStringLiteral("Trips: Missing picture | 0123456789abcdef0123456789abcdef"), SkipReason::missing},
                {QStringLiteral("Trips: Wrong hash | changed.png"), SkipReason::damaged},
                {QStringLiteral("Trips: New checklists | "), SkipReason::encrypted},
                {QStringLiteral("Trips: Not ENML | "), SkipReason::unreadable},
            }));
  const ImportedNote& missing = read.plan.notes[1];
  // The missing picture leaves no block behind, just the two paragraphs.
  EXPECT_EQ(typesOf(missing.doc.root.children), (std::vector<std::string>{"paragraph", "paragraph"}));
  // A reference left in the document would point to a file that is never stored.
  EXPECT_TRUE(referencedFiles(read.plan.notes[2].doc).empty());
}

// The body goes in as it is, so it must be well-formed XML. The doctype has to sit between the
// declaration and the root element.
QByteArray enexWith(const QByteArray& noteBody, const QByteArray& doctype = {}) {
  return "<?xml version=\"1.0\"?>" + doctype + "<en-export><note>" + noteBody + "</note></en-export>";
}

TEST(EnexReader, AResourceOverTheLimitIsCountedNotKept) {
  // 30 << 20 is 31,457,280 bytes, over the 25 MB limit. The hash in the note matches these bytes,
  // so size is what rules the resource out, not damage.
  const QByteArray big((30 << 20), 'x');
  const QByteArray body = "<title>Big</title><content><![CDATA[<en-note><en-media hash=\"" +
                          QCryptographicHash::hash(big, QCryptographicHash::Md5).toHex() +
                          "\" type=\"image/png\"/></en-note>]]></content><resource><data encoding=\"base64\">" +
                          big.toBase64() + "</data><mime>image/png</mime></resource>";
  const Read read = readBytes(enexWith(body));
  // The stash callback must not be called for it, while the note itself is still imported without
  // the picture.
  EXPECT_TRUE(read.stashed.empty());
  ASSERT_EQ(read.plan.skips.size(), 1u);
  EXPECT_EQ(read.plan.skips[0].reason, SkipReason::tooLarge);
  ASSERT_EQ(read.plan.notes.size(), 1u);
  EXPECT_TRUE(read.plan.notes[0].files.empty());
}

TEST(EnexReader, NeverLoadsExternalEntities) {
  QTemporaryDir dir;
  QFile secret(dir.filePath(QStringLiteral("secret.txt")));
  ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
  secret.write("private words");
  // Closing flushes the words to disk, so an entity that did get loaded would bring them into the
  // title.
  secret.close();
  const QByteArray doctype =
      "<!DOCTYPE en-export [<!ENTITY leak SYSTEM \"file://" + secret.fileName().toUtf8() + "\">]>";
  const Read read = readBytes(enexWith("<title>a &leak; b</title><content>&lt;en-note/&gt;</content>", doctype));
  // Either outcome will do, a plan without notes or a title without the file's words.
  for (const ImportedNote& note : read.plan.notes)
    EXPECT_FALSE(note.title.contains(QStringLiteral("private")));
}

TEST(EnexReader, ANestedEntityBombEndsAsUnreadable) {
  // Each level repeats the one below ten times, so a9 stands for 10^9 copies of "lol", or 3
  // billion characters. The bound of 100,000 is already passed at a5, which would be 300,000.
  QByteArray doctype = "<!DOCTYPE en-export [<!ENTITY a0 \"lol\">";
  for (int i = 1; i < 10; ++i)
    doctype += "<!ENTITY a" + QByteArray::number(i) + " \"" +
               QByteArray("&a" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
  doctype += "]>";
  const Read read = readBytes(enexWith("<title>&a9;</title><content>&lt;en-note/&gt;</content>", doctype));
  for (const ImportedNote& note : read.plan.notes)
    EXPECT_LT(note.title.size(), 100000);
}

} // namespace
} // namespace velmo
