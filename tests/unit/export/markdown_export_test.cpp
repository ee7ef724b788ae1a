/*
 * These tests pin down how notes become Markdown files on disk, first through the small naming and
 * text helpers and then through whole exports into a temporary folder. The helper tests compare
 * inputs with exact strings, and the fixture tests build notes from JSON text, run an export task
 * to its end and read back the files it left. The fixture supplies the attachment names and files
 * through two callbacks, so no database or store takes part. Expected file names follow from the
 * helper rules tested first, so a change to name cleaning or numbering also shows in the export
 * tests further down.
 */
#include "features/export/export_names.h"
#include "features/export/markdown_export.h"
#include "features/export/note_markdown.h"
#include "features/export/vault_layout.h"
#include "support/await_task.h"
#include "unit/editor/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace velmo {
namespace {

// `children` is the JSON text of the page's blocks, separated by commas and without the outer
// brackets. It is spliced in before parsing, so a trailing comma makes the parse throw.
Json docOf(const std::string& children) {
  return Json::parse(R"({"document":{"type":"page","children":[)" + children + "]}}");
}

// Each call takes a fresh id, so notes with equal titles still count as separate notes.
Note noteOf(const QString& title, std::optional<QString> folderId = std::nullopt, Json doc = Note::emptyDoc()) {
  Note note;
  note.id = newId();
  note.title = title;
  note.folderId = std::move(folderId);
  note.doc = std::move(doc);
  return note;
}

// The caller picks the id, so a folder can name a parent that is built later, or two folders can
// name each other.
Folder folderOf(const QString& id, const QString& name, std::optional<QString> parentId = std::nullopt) {
  Folder folder;
  folder.id = id;
  folder.name = name;
  folder.parentId = std::move(parentId);
  return folder;
}

// A file that cannot be opened gives a marker instead of an empty string, so a check against ""
// passes only when the file is there and empty.
QString readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
  return QString::fromUtf8(file.readAll());
}

// ASSERT_TRUE returns from the enclosing function, which therefore has to be void. It ends only
// this helper, and the calling test runs on. The bytes are flushed when `file` goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Every file below `root`, relative to it, sorted.
QStringList filesBelow(const QString& root) {
  QStringList files;
  // Without QDir::Hidden, names that start with a dot are skipped on Unix, and so are the folders
  // below them. `.._.._evil/.._up.md` would then be missing from the list.
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext())
    files << QDir(root).relativeFilePath(it.next());
  // The iterator promises no order. Sorting goes by character code, so "Plan (2).md" comes before
  // "Plan.md", as a space is lower than a dot.
  files.sort();
  return files;
}

// Each row holds the text, the fallback and the expected name. The fallback is used when nothing
// is left of the text, and it is cleaned as well: an empty text with "../id" gives ".._id".
TEST(SafeName, CleansOneNameElement) {
  // The last three rows fix the limit of 80 UTF-16 units. 79 letters and "  yz" are cut after the
  // first space, which is then trimmed, leaving 79. 79 letters and an emoji make 81 units, and a
  // cut at 80 would split the surrogate pair, so the whole emoji goes.
  const std::vector<std::tuple<QString, QString, QString>> cases = {
      {"CON", kFolderFallbackName, "_CON"},
      {"con", kFolderFallbackName, "_con"},
      {"Lpt1", kUntitledFileName, "_Lpt1"},
      {"com10", kUntitledFileName, "com10"},
      // Windows takes a reserved name with any extension for the device itself.
      {"nul.txt", kUntitledFileName, "_nul.txt"},
      {"COM1.tar.gz", kUntitledFileName, "_COM1.tar.gz"},
      {"Aux.", kUntitledFileName, "_Aux"},
      {"nullable.txt", kUntitledFileName, "nullable.txt"},
      {"con-tents.md", kUntitledFileName, "con-tents.md"},
      {"console", kUntitledFileName, "console"},
      {"a.", kFolderFallbackName, "a"},
      {"...", kFolderFallbackName, "Папка"},
      {"  ", kUntitledFileName, "Без названия"},
      {"a/b\\c:d*e?f\"g<h>i|j", kUntitledFileName, "a_b_c_d_e_f_g_h_i_j"},
      {"tab\there", kUntitledFileName, "tab_here"},
      {" x . . ", kUntitledFileName, "x"},
      {"..", kUntitledFileName, "Без названия"},
      {"", "..", "_"},
      {"", "../id", ".._id"},
      {QString(100, u'x'), kUntitledFileName, QString(80, u'x')},
      {QString(79, u'x') + "  yz", kUntitledFileName, QString(79, u'x')},
      {QString(79, u'x') + QStringLiteral(u"\U0001F600"), kUntitledFileName, QString(79, u'x')},
  };
  for (const auto& [text, fallback, expected] : cases) {
    EXPECT_EQ(safeName(text, fallback), expected) << text.toStdString();
  }
}

// One `used` set carries over between the calls, so their order matters. "plan" gets (3) because
// "Plan.md" and "Plan (2).md" are taken when case is ignored, yet it keeps its own spelling. The
// extension counts as part of the name, so a bare "Plan" is still free at the end.
TEST(UniqueName, NumbersRepeatsWithoutRegardToCase) {
  QSet<QString> used;
  EXPECT_EQ(unique(used, "Plan", ".md"), "Plan.md");
  EXPECT_EQ(unique(used, "Plan", ".md"), "Plan (2).md");
  EXPECT_EQ(unique(used, "plan", ".md"), "plan (3).md");
  EXPECT_EQ(unique(used, "Plan", ""), "Plan");
}

// A dot counts only inside the last path element and not as its first character: "dir.d/file" and
// ".hidden" have no extension, while "x/.y.TXT" gives "txt" in lower case.
TEST(FileExtension, TakesTheLastPartOfTheLastElement) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"Report.PDF", "pdf"}, {"archive.tar.gz", "gz"}, {"README", ""}, {".hidden", ""}, {"dir.d/file", ""}, {"a.", ""},
      {"x/.y.TXT", "txt"}};
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(fileExtension(name), expected) << name.toStdString();
}

TEST(VaultLayout, MirrorsFoldersWithSafeUniqueNames) {
  // "Projects" and "projects" share a parent and differ only in case, so one of them needs a
  // number. loop1 and loop2 are each other's parent, so a plain walk upwards would never end.
  std::vector<Folder> folders = {folderOf("f", "Projects"), folderOf("g", "projects"), folderOf("h", "a.", "f"),
                                 folderOf("loop1", "L1", "loop2"), folderOf("loop2", "L2", "loop1")};
  // A chain of 40 folders, c0 to c39, each inside the one before it.
  for (int i = 0; i < 40; ++i) {
    folders.push_back(folderOf(QString("c%1").arg(i), QString("L%1").arg(i),
                               i == 0 ? std::nullopt : std::optional<QString>(QString("c%1").arg(i - 1))));
  }
  VaultLayout layout("/x", folders);
  EXPECT_EQ(layout.dirOf(std::nullopt), "/x");
  // An unknown folder id leads to the export folder itself, the same as no folder at all.
  EXPECT_EQ(layout.dirOf(QString("nope")), "/x");
  EXPECT_EQ(layout.dirOf(QString("h")), "/x/Projects/a");
  EXPECT_EQ(layout.dirOf(QString("g")), "/x/projects (2)");
  EXPECT_EQ(layout.dirOf(QString("f")), "/x/Projects") << "decided once";
  // c39 keeps 32 folders above it, L7 to L38, so its path has 33 elements from L7 to L39. L0 to L6
  // drop out of the path.
  QString deep = "/x";
  for (int i = 7; i < 40; ++i)
    deep += QString("/L%1").arg(i);
  EXPECT_EQ(layout.dirOf(QString("c39")), deep) << "folders above depth 32 sit in the export folder";
  // Only the start of the path is checked, as the place where the cycle is cut is left open.
  EXPECT_TRUE(layout.dirOf(QString("loop1")).startsWith("/x/")) << "a cycle ends";
}

TEST(NoteMarkdown, TitleLineBodyAndOneFinalLineBreak) {
  const Json doc =
      docOf(R"({"type":"heading","data":{"delta":[{"insert":"A"}],"level":1}},)"
            R"({"type":"paragraph","data":{"delta":[{"insert":"b"}]}},{"type":"paragraph","data":{"delta":[]}})");
  EXPECT_EQ(noteMarkdown(noteOf("T", std::nullopt, doc), true), "# T\n\n# A\n\nb\n");
  EXPECT_EQ(noteMarkdown(noteOf("  Plan  "), true), "# Plan\n\n\n");
  EXPECT_EQ(noteMarkdown(noteOf(" "), true), "# Untitled\n\n\n");
  EXPECT_EQ(noteMarkdown(noteOf(""), false), "# Без названия\n\n\n");
  EXPECT_THROW(noteMarkdown(noteOf("x", std::nullopt, Json::array()), true), DocumentFormatError);
}

// A line break inside a title would end the heading and push the rest into the body, so each break
// becomes a space, with "\r\n" counting as one. Characters that Markdown would read as markup get
// a backslash, including a closing "#", which would otherwise vanish as the end of the heading.
// Ordinary punctuation stays untouched.
TEST(NoteMarkdown, TitleStaysOneHeadingOfPlainText) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"Plan\nB", "# Plan B\n\n\n"},
      {"a\r\nb\u2028c\u2029d", "# a b c d\n\n\n"},
      {"*x* _y_ `z`", "# \\*x\\* \\_y\\_ \\`z\\`\n\n\n"},
      {"[y](javascript:z) <b>&amp; ~~s~~ a|b #",
       "# \\[y\\](javascript:z) \\<b\\>\\&amp; \\~\\~s\\~\\~ a\\|b \\#\n\n\n"},
      {"back\\slash", "# back\\\\slash\n\n\n"},
      {"Plan. 1-2 (3)!", "# Plan. 1-2 (3)!\n\n\n"},
  };
  for (const auto& [title, expected] : cases)
    EXPECT_EQ(noteMarkdown(noteOf(title), true), expected) << title.toStdString();
}

// The block has to be the first thing in the file for readers to take it as front matter. With no
// tags there is no block at all, not an empty one.
TEST(NoteMarkdown, TagsGoInAFrontMatterBlockAtTheTop) {
  Note note = noteOf("Plan");
  note.tags = {"work", "plans 2027"};
  EXPECT_EQ(noteMarkdown(note, true), "---\ntags: [\"work\", \"plans 2027\"]\n---\n# Plan\n\n\n");
  EXPECT_EQ(tagsFrontMatter({}), "");

  // Tags are written as double-quoted strings with JSON escapes. Only quotes, backslashes and
  // control characters change, while Cyrillic, commas and brackets stay as typed.
  const std::vector<std::pair<QString, QString>> escaped = {
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\b)", R"("a\\b")"},
      {"line\nbreak\ttab", R"("line\nbreak\ttab")"},
      {QString(QChar(0x01)), R"("\u0001")"},
      {"Работа, план", R"("Работа, план")"},
      {"[x]: y", R"("[x]: y")"},
  };
  for (const auto& [tag, written] : escaped) {
    EXPECT_EQ(tagsFrontMatter({tag}), "---\ntags: [" + written + "]\n---\n") << tag.toStdString();
    // What a JSON reader gets back is the tag itself.
    const QString block = tagsFrontMatter({tag, "second"});
    // The second line of the block holds the list. Taking it by line number works because line
    // breaks inside a tag are escaped; a raw one would split the list.
    const QString list = block.section('\n', 1, 1).mid(QStringLiteral("tags: ").size());
    const Json parsed = Json::parse(list.toStdString());
    EXPECT_EQ(parsed, Json({tag.toStdString(), "second"})) << tag.toStdString();
  }
}

// The title goes through the same cleaning as other file names. A blank title gives the word for a
// note in the chosen language, unlike the heading inside the file, which says "Untitled".
TEST(SuggestedExportName, TitleOrNote) {
  EXPECT_EQ(suggestedExportName(noteOf("  a/b?  "), true, ".md"), "a_b_.md");
  EXPECT_EQ(suggestedExportName(noteOf(""), true, ".pdf"), "Note.pdf");
  EXPECT_EQ(suggestedExportName(noteOf(" "), false, ".md"), "Заметка.md");
}

// Gives each test its own temporary folder with a few blobs in it, and sources that look them up
// by id.
class ExportFiles : public ::testing::Test {
protected:
  void SetUp() override {
    test::ensureGuiApp();
    ASSERT_TRUE(temp_.isValid());
    blobDir_ = temp_.filePath("blobs");
    QDir().mkpath(blobDir_);
    // Each blob holds "blob-" and its own id, so a copy shows which blob it came from whatever its
    // file name is. The id "missing" used in the tests has no file here.
    for (const char* id : {"i1", "a1", "i2", "dup", "dots"})
      writeFile(QDir(blobDir_).filePath(id), QByteArray("blob-") + id);
    sources_.english = true;
    // i1 and dup share a name to force numbering, a1 and dots have names that would lead out of
    // the attachments folder, and i2 has none, so its copy is named after the id.
    sources_.attachmentName = [](const QString& id) -> std::optional<QString> {
      static const std::map<QString, QString> names = {
          {"i1", "photo.png"}, {"a1", "../../../escape.pdf"}, {"dup", "photo.png"}, {"dots", ".."}};
      const auto it = names.find(id);
      return it == names.end() ? std::nullopt : std::optional<QString>(it->second);
    };
    // The captured `dir` lives in the lambda object and `id` is a reference, so neither is kept by
    // the coroutine. That holds because the body never waits; with a co_await before their use,
    // both would have to outlive it. The throw reaches whoever awaits the task.
    sources_.attachmentFile = [dir = blobDir_](const QString& id) -> QCoro::Task<QString> {
      const QString path = QDir(dir).filePath(id);
      if (!QFile::exists(path)) throw std::runtime_error("no such blob");
      co_return path;
    };
  }

  // The blobs lie inside this folder too, so a listing of all of it includes them.
  QTemporaryDir temp_;
  QString blobDir_;
  ExportSources sources_;
};

TEST_F(ExportFiles, VaultExportWritesTheTreeAttachmentsAndTasks) {
  VaultExportInput input;
  input.sources = sources_;
  // The stamp is passed in and becomes part of the folder name, which makes the path predictable.
  input.stamp = "2025-03-07_14-05-09";
  input.folders = {folderOf("f", "Projects"), folderOf("g", "CON"), folderOf("h", "a.", "f"), folderOf("d", "..."),
                   folderOf("e", "../../evil")};
  // The order of blocks decides the names: i1 takes photo.png first, so dup becomes "photo
  // (2).png". In a vault export the source's name wins over the block's, so a1 is not saved as
  // x.pdf.
  const Json pics = docOf(R"({"type":"image","data":{"url":"vn://blob/i1","align":"left","name":"photo.png"}},)"
                          R"({"type":"attachment","data":{"blobId":"a1","name":"x.pdf","size":1,"mime":"a"}},)"
                          R"({"type":"attachment","data":{"blobId":"missing","name":"m.bin","size":1,"mime":"a"}},)"
                          R"({"type":"image","data":{"url":"vn://blob/i2"}},)"
                          R"({"type":"attachment","data":{"blobId":"dup","name":"photo.png","size":1,"mime":"a"}},)"
                          R"({"type":"attachment","data":{"blobId":"dots","name":"d","size":1,"mime":"a"}})");
  // The first three titles are equal once trimmed and compared without case, so they become Plan,
  // Plan (2) and plan (3). The note "Tasks" competes with the task list for Tasks.md, and the list
  // gets it. The last note's document is not an object and cannot be converted.
  input.notes = {noteOf("Plan", "f"),
                 noteOf(" Plan ", "f"),
                 noteOf("plan", "f"),
                 noteOf("", std::nullopt,
                        docOf(R"({"type":"paragraph","data":{"delta":[{"insert":"First line"}]}},)"
                              R"({"type":"paragraph","data":{"delta":[{"insert":"Second"}]}})")),
                 noteOf("Gone", "no-such-folder"),
                 noteOf("Con note", "g"),
                 noteOf("In a.", "h"),
                 noteOf("x", "d"),
                 noteOf("../up", "e"),
                 noteOf("Tasks"),
                 noteOf("Pics", std::nullopt, pics),
                 noteOf("Broken", std::nullopt, Json::array())};
  // The trailing line break in these details must not add an empty line to the list, and the blank
  // details of the second task must add no line at all.
  Task open;
  open.title = "Call";
  open.due = QDate(2025, 3, 5);
  open.dueTime = "09:30";
  open.details = "line one\nline two\n";
  Task done;
  done.title = "Ship";
  done.done = true;
  done.details = "  ";
  input.tasks = {open, done};

  std::vector<std::pair<int, int>> reports;
  const ExportResult result =
      test::awaitTask(exportVault(temp_.filePath("out"), input, [&](int d, int t) { reports.emplace_back(d, t); }));

  EXPECT_EQ(result.path, temp_.filePath("out/VelmoNotes 2025-03-07_14-05-09"));
  // The broken note is counted too: it does not stop the export and leaves an empty file behind.
  EXPECT_EQ(result.noteCount, 12);
  // One report comes before the first note and one after each of the 12. This has to be an ASSERT,
  // as front() and back() need a vector that is not empty.
  ASSERT_EQ(reports.size(), 13U);
  EXPECT_EQ(reports.front(), std::make_pair(0, 12));
  EXPECT_EQ(reports.back(), std::make_pair(12, 12));

  const QStringList expected = {
      ".._.._evil/.._up.md",
      "Broken.md",
      "First line.md",
      "Gone.md",
      "Papka/x.md",
      "Pics.md",
      "Projects/Plan (2).md",
      "Projects/Plan.md",
      "Projects/a/In a.md",
      "Projects/plan (3).md",
      "Tasks (2).md",
      "Tasks.md",
      "_CON/Con note.md",
      "attachments/.._.._.._escape.pdf",
      "attachments/dots",
      "attachments/i2",
      "attachments/photo (2).png",
      "attachments/photo.png",
  };
  // The whole temporary folder is listed, not just the export. From the attachments folder,
  // "../../../escape.pdf" would land directly in it and show up as an extra entry.
  QStringList actual = filesBelow(temp_.path());
  for (QString& path : actual) {
    // Only files inside the export lose this prefix, so a stray file keeps its longer path and
    // breaks the comparison.
    path.remove("out/VelmoNotes 2025-03-07_14-05-09/");
    path.replace(QStringLiteral("Папка"), "Papka");
  }
  // Replacing the Cyrillic name moves it ahead of other entries, so the earlier order no longer
  // holds.
  actual.sort();
  QStringList withBlobs = expected;
  // The blobs must still be in place, as the export copies them and does not move them.
  for (const char* id : {"a1", "dots", "dup", "i1", "i2"})
    withBlobs << QString("blobs/") + id;
  withBlobs.sort();
  EXPECT_EQ(actual, withBlobs) << "nothing is written outside the export folder";

  const QString root = result.path + "/";
  EXPECT_EQ(readFile(root + "First line.md"), "# Untitled\n\nFirst line\n\nSecond\n");
  EXPECT_EQ(readFile(root + "Broken.md"), "");
  EXPECT_EQ(readFile(root + "attachments/photo (2).png"), "blob-dup");
  // Spaces and parentheses are percent-encoded, since they could end a Markdown link target early.
  // The missing blob keeps a link made from its id though no file was copied, and the picture
  // without a name uses its id as text.
  EXPECT_EQ(readFile(root + "Pics.md"),
            "# Pics\n\n![photo.png](attachments/photo.png)\n\n[x.pdf](attachments/.._.._.._escape.pdf)\n\n"
            "[m.bin](attachments/missing)\n\n![i2](attachments/i2)\n\n"
            "[photo.png](attachments/photo%20%282%29.png)\n\n[d](attachments/dots)\n")
      << "links name the files the copies got";
  EXPECT_EQ(readFile(root + "Tasks.md"),
            QStringLiteral(u"# Tasks\n\n- [ ] Call \U0001F4C5 2025-03-05 09:30\n  line one\n  line two\n- [x] Ship\n"));
}

// Even with no notes, progress is reported once as 0 of 0, and the export folder is made but stays
// empty.
TEST_F(ExportFiles, VaultExportWithNothingWritesNoTasksFile) {
  VaultExportInput input;
  input.sources = sources_;
  input.stamp = "s";
  std::vector<std::pair<int, int>> reports;
  const ExportResult result =
      test::awaitTask(exportVault(temp_.path(), input, [&](int d, int t) { reports.emplace_back(d, t); }));
  EXPECT_EQ(result.noteCount, 0);
  EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{0, 0}}));
  EXPECT_TRUE(QDir(result.path).exists());
  EXPECT_TRUE(filesBelow(result.path).isEmpty());
}

TEST_F(ExportFiles, VaultExportFailsWhenTheFolderCannotBeMade) {
  // A plain file stands where the parent folder should be, so making a folder below it fails
  // whatever the user's permissions are.
  writeFile(temp_.filePath("plain-file"), "x");
  VaultExportInput input;
  input.sources = sources_;
  input.notes = {noteOf("a")};
  EXPECT_THROW(test::awaitTask(exportVault(temp_.filePath("plain-file"), input)), ExportError);
}

TEST_F(ExportFiles, SingleNoteExportWritesMarkdownAndAttachments) {
  // Here the block's own name is used, not the source's: i1 is saved as a_b.png and not photo.png.
  // The name ".." leaves nothing usable, so the blob id "dots" takes its place, while the link
  // text stays as written.
  const Json doc = docOf(R"({"type":"image","data":{"url":"vn://blob/i1","align":"left","name":"a:b.png"}},)"
                         R"({"type":"attachment","data":{"blobId":"dots","name":"..","size":1,"mime":"a"}})");
  // A folder of its own keeps the blobs out of the listing below.
  QDir().mkpath(temp_.filePath("one"));
  const QString written = test::awaitTask(exportNoteTo(temp_.filePath("one/My note"), noteOf("My", {}, doc), sources_));
  EXPECT_EQ(written, temp_.filePath("one/My note.md"));
  EXPECT_EQ(readFile(written), "# My\n\n![a:b.png](attachments/a_b.png)\n\n[..](attachments/dots)\n")
      << "links name the files the copies got";
  EXPECT_EQ(filesBelow(temp_.filePath("one")), (QStringList{"My note.md", "attachments/a_b.png", "attachments/dots"}));

  // An extension already there is accepted in any case and kept, so no second ".md" is added.
  const QString upper = test::awaitTask(exportNoteTo(temp_.filePath("one/Up.MD"), noteOf("Up"), sources_));
  EXPECT_EQ(upper, temp_.filePath("one/Up.MD"));
}

TEST_F(ExportFiles, SingleNoteExportKeepsFilesAlreadyInAttachments) {
  QDir().mkpath(temp_.filePath("two/attachments"));
  writeFile(temp_.filePath("two/attachments/a_b.png"), "someone else's");
  // Two blobs are each used twice. Each is copied once and both of its links point to that copy,
  // even where one use is a picture and the other an attachment.
  const Json doc = docOf(R"({"type":"image","data":{"url":"vn://blob/i1","align":"left","name":"a:b.png"}},)"
                         R"({"type":"attachment","data":{"blobId":"dots","name":"nul.txt","size":1,"mime":"a"}},)"
                         R"({"type":"attachment","data":{"blobId":"dots","name":"nul.txt","size":1,"mime":"a"}},)"
                         R"({"type":"attachment","data":{"blobId":"i1","name":"a:b.png","size":1,"mime":"a"}})");
  test::awaitTask(exportNoteTo(temp_.filePath("two/N.md"), noteOf("N", {}, doc), sources_));
  EXPECT_EQ(readFile(temp_.filePath("two/attachments/a_b.png")), "someone else's");
  EXPECT_EQ(filesBelow(temp_.filePath("two")),
            (QStringList{"N.md", "attachments/_nul.txt", "attachments/a_b (2).png", "attachments/a_b.png"}));
  EXPECT_EQ(readFile(temp_.filePath("two/N.md")),
            "# N\n\n![a:b.png](attachments/a_b%20%282%29.png)\n\n[nul.txt](attachments/_nul.txt)\n\n"
            "[nul.txt](attachments/_nul.txt)\n\n[a:b.png](attachments/a_b%20%282%29.png)\n");
  // A second export of the same note beside the first one leaves both copies of the first.
  test::awaitTask(exportNoteTo(temp_.filePath("two/N.md"), noteOf("N", {}, doc), sources_));
  // The four files from before plus one new copy of each of the two blobs; N.md is written over,
  // so it counts once.
  EXPECT_EQ(filesBelow(temp_.filePath("two")).size(), 6);
}

// Unlike the vault export, which carries on, this one passes the source's exception to the caller.
// The Markdown file must be there all the same, so the text of the note is not lost with the
// attachment.
TEST_F(ExportFiles, SingleNoteExportFailsOnAMissingAttachmentButKeepsTheFile) {
  const Json doc = docOf(R"({"type":"attachment","data":{"blobId":"missing","name":"m","size":1,"mime":"a"}})");
  EXPECT_THROW(test::awaitTask(exportNoteTo(temp_.filePath("n.md"), noteOf("N", {}, doc), sources_)),
               std::runtime_error);
  EXPECT_TRUE(QFile::exists(temp_.filePath("n.md")));
}

} // namespace
} // namespace velmo
