// An import into a session of its own, end to end: the fixture folder and export file, what is left out, Cancel,
// and a generated vault exported and imported again.

#include "core/document/block_nodes.h"
#include "core/document/block_type.h"
#include "core/state/import_run.h"
#include "core/state/notes_session.h"
#include "features/export/markdown_export.h"
#include "features/export/note_export_action.h"
#include "support/await_task.h"
#include "support/offline_session.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

namespace velmo {
namespace {

// Runs whole imports against an offline session and reads the results back through that session,
// so reading, storing files and writing notes are tested together. Each test gets a fresh account
// in a temporary directory; the run has to be awaited before notesByPath and blobBytes look at
// what it wrote. The round trip uses a second account, filled by GeneratedVault, exported to
// Markdown and imported into the first. Blob ids are not shared between the two, so
// withBlobContents swaps them for content hashes before the documents are compared.
const QString kFixtures = QStringLiteral(VELMO_IMPORT_FIXTURES);

class ImportRunTest : public testing::Test {
protected:
  void SetUp() override {
    // Comes before the session is opened, since timers and queued calls need a Qt application to
    // run in.
    test::ensureQtApp();
    ASSERT_TRUE(dir_.isValid());
    session_ = test::offlineSession(dir_.filePath(QStringLiteral("account")));
  }

  // Waits for the run to end and hands back the run itself, so a test can read its stage, counters
  // and skips. It is held by pointer because a QObject cannot be copied.
  std::unique_ptr<ImportRun> import(ImportSource::Kind kind, QStringList paths) {
    auto run = std::make_unique<ImportRun>(*session_, ImportSource{kind, std::move(paths)});
    test::awaitTask(run->run());
    return run;
  }

  // Every untrashed note by its folder path and title ("Work/Meeting").
  std::map<QString, Note> notesByPath() { return notesByPath(*session_); }

  static std::map<QString, Note> notesByPath(NotesSession& session) {
    std::map<QString, Note> notes;
    for (const NoteSummary& summary : session.notes(NoteQuery{.all = true})) {
      const Note note = *session.note(summary.id);
      // emplace keeps the first note under a key, so two notes with the same folder and title
      // would count as one. The size checks in the tests bring such a clash to light.
      notes.emplace(folderPath(session, note.folderId) + note.title, note);
    }
    return notes;
  }

  // Climbs from the given folder to the root and puts each name in front, with a slash after it:
  // 2027 inside Projects inside Work gives "Work/Projects/2027/". Without an id the result is
  // empty, so a note at the root is keyed by its title alone. A parent that is not in the list
  // ends the climb with the part built so far.
  static QString folderPath(NotesSession& session, std::optional<QString> id) {
    QString path;
    const QList<Folder> folders = session.folders();
    while (id) {
      const auto folder = std::find_if(folders.begin(), folders.end(), [&](const Folder& f) { return f.id == *id; });
      if (folder == folders.end()) break;
      path.prepend(folder->name + u'/');
      id = folder->parentId;
    }
    return path;
  }

  QByteArray blobBytes(const QString& blobId) { return blobBytes(*session_, blobId); }

  static QByteArray blobBytes(NotesSession& session, const QString& blobId) {
    // The session answers with the path of a local file, which is then read whole.
    QFile file(test::awaitTask(session.attachmentFile(blobId)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }

  // Works on a copy so that tests can add files to the vault without touching the fixture. The
  // vault sits one level below dir_, which makes "../outside.png" in a note point to the picture
  // written there.
  QString copyFixtureVault() {
    const QString target = dir_.filePath(QStringLiteral("vault"));
    // Without the Hidden flag, dot files and dot folders of the fixture would be left out of the
    // copy.
    QDirIterator it(kFixtures + QStringLiteral("/vault"), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString source = it.next();
      const QString copy = QDir(target).filePath(QDir(kFixtures + QStringLiteral("/vault")).relativeFilePath(source));
      // QFile::copy does not create directories, so the parent has to exist first.
      QDir().mkpath(QFileInfo(copy).absolutePath());
      EXPECT_TRUE(QFile::copy(source, copy));
    }
    // A picture beside the imported folder, which a link may name but the import must not take.
    QFile outside(dir_.filePath(QStringLiteral("outside.png")));
    EXPECT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("not to be taken");
    return target;
  }

  // Declared before session_ and so destroyed after it: the session is closed before its directory
  // is removed.
  QTemporaryDir dir_;
  std::unique_ptr<NotesSession> session_;
};

// Reads the saved JSON form of a note, where the blocks sit under document and children; nested
// blocks are not listed.
std::vector<std::string> typesOf(const Json& doc) {
  std::vector<std::string> types;
  for (const Json& block : doc["document"]["children"])
    types.push_back(block["type"].get<std::string>());
  return types;
}

TEST_F(ImportRunTest, AMarkdownFolderBecomesFoldersNotesAndAttachments) {
  const QString vault = copyFixtureVault();
  {
    // Made here rather than kept in the repository: a picture over the 25 MB limit.
    QFile huge(QDir(vault).filePath(QStringLiteral("attachments/huge.png")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // Resizing gives the file its length without writing any picture data, and the end of this
    // scope closes it before the import starts.
    ASSERT_TRUE(huge.resize(30 << 20));
  }
  const std::unique_ptr<ImportRun> run = import(ImportSource::Kind::markdownFolder, {vault});
  EXPECT_EQ(run->stage(), ImportRun::Stage::finished);
  EXPECT_EQ(run->notesWritten(), 3);
  EXPECT_EQ(run->filesWritten(), 2); // the picture linked twice is stored once
  // The one folder is Work. Notes at the top of the vault get no folder, and attachments has no
  // notes in it.
  EXPECT_EQ(run->foldersWritten(), 1);

  std::map<QString, Note> notes = notesByPath();
  ASSERT_EQ(notes.size(), 3u);
  const Note& plan = notes.at(QStringLiteral("Plan *draft*"));
  EXPECT_EQ(plan.tags, (QStringList{QStringLiteral("work"), QStringLiteral("plans 2027")}));
  EXPECT_EQ(typesOf(plan.doc),
            (std::vector<std::string>{"paragraph", "heading", "todo_list", "todo_list", "numbered_list",
                                      "numbered_list", "bulleted_list", "quote", "code", "divider", "table", "image",
                                      "attachment", "paragraph", "image", "paragraph", "image"}));
  const Json& blocks = plan.doc["document"]["children"];
  // blobIdOf gives nothing for a URL that is not a stored blob, so the value is asserted before it
  // is used. Blocks 11 and 14 show the same picture and must share one id.
  const std::optional<std::string> picture = blobIdOf(blocks[11]["data"]["url"]);
  ASSERT_TRUE(picture);
  EXPECT_EQ(blobIdOf(blocks[14]["data"]["url"]), picture);
  QFile original(kFixtures + QStringLiteral("/vault/attachments/photo one.png"));
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(blobBytes(QString::fromStdString(*picture)), original.readAll());
  EXPECT_EQ(blocks[12]["data"]["mime"], "application/pdf");
  // A link to another note keeps its relative path as written and is not turned into an
  // attachment.
  EXPECT_EQ(blocks[13]["data"]["delta"][1]["attributes"]["href"], "Work/Meeting.md");
  // A picture on the web keeps its address and is not among the two files written.
  EXPECT_EQ(blocks[16]["data"]["url"], "https://example.com/cat.png");

  const Note& meeting = notes.at(QStringLiteral("Work/Weekly: meeting"));
  EXPECT_EQ(meeting.tags, (QStringList{QStringLiteral("work"), QStringLiteral("Meetings")}));
  EXPECT_TRUE(notes.count(QStringLiteral("Work/notes from file name")));

  std::vector<std::pair<QString, SkipReason>> skipped;
  for (const ImportSkip& skip : run->skipped())
    skipped.emplace_back(skip.item, skip.reason);
  // The items are the paths used in the notes, not paths on disk, and their order counts too.
  EXPECT_EQ(skipped, (std::vector<std::pair<QString, SkipReason>>{
                         {QStringLiteral("attachments/missing.png"), SkipReason::missing},
                         {QStringLiteral("attachments/gone.pdf"), SkipReason::missing},
                         {QStringLiteral("../outside.png"), SkipReason::outside},
                         {QStringLiteral("attachments/huge.png"), SkipReason::tooLarge},
                     }));
}

TEST_F(ImportRunTest, EvernoteFilesKeepTimesAndTagsInAFolderEach) {
  const std::unique_ptr<ImportRun> run =
      import(ImportSource::Kind::enexFiles, {kFixtures + QStringLiteral("/sample.enex")});
  EXPECT_EQ(run->stage(), ImportRun::Stage::finished);
  EXPECT_EQ(run->notesWritten(), 4);
  // Two files belong to the Porto note and one to the note with the newer checklists. The picture
  // with the wrong hash is not stored.
  EXPECT_EQ(run->filesWritten(), 3);
  std::map<QString, Note> notes = notesByPath();
  // The folder takes its name from the export file, so sample.enex becomes "sample".
  const Note& trip = notes.at(QStringLiteral("sample/Trip to Porto"));
  EXPECT_EQ(isoText(trip.createdAt), QStringLiteral("2024-03-15T10:15:00.000Z"));
  // Saving must not replace the time from the export with the time of the import.
  EXPECT_EQ(isoText(trip.updatedAt), QStringLiteral("2024-03-16T08:00:00.000Z"));
  EXPECT_EQ(trip.tags, (QStringList{QStringLiteral("travel"), QStringLiteral("2024")}));
  for (const Json& block : trip.doc["document"]["children"]) {
    if (block["type"] == "attachment") {
      // The reader leaves the mime empty; by the time the note is saved it has to be known.
      EXPECT_EQ(block["data"]["mime"], "application/pdf");
      EXPECT_EQ(blobBytes(QString::fromStdString(block["data"]["blobId"].get<std::string>())),
                QByteArray("%PDF-1.4\n% attached in Evernote\n"));
    }
  }
  EXPECT_EQ(run->skipped().size(), 4u);
}

TEST_F(ImportRunTest, CancelFinishesTheNoteInHandAndWritesNoMore) {
  const QString vault = copyFixtureVault();
  // Built by hand and not through import(), because the signal has to be connected before the run
  // starts.
  auto run = std::make_unique<ImportRun>(*session_, ImportSource{ImportSource::Kind::markdownFolder, {vault}});
  // Cancel arrives while the first note's pictures are being stored.
  QObject::connect(run.get(), &ImportRun::changed, run.get(), [&] {
    // The zero timer puts the cancel off to a later turn of the event loop, so it does not run
    // inside the signal but while the run is waiting on its own work. With the run as context, a
    // pending call is dropped if the run is destroyed.
    if (run->stage() == ImportRun::Stage::writing) QTimer::singleShot(0, run.get(), [&] { run->cancel(); });
  });
  test::awaitTask(run->run());
  EXPECT_EQ(run->stage(), ImportRun::Stage::cancelled);
  EXPECT_EQ(run->notesWritten(), 1);
  const std::map<QString, Note> notes = notesByPath();
  ASSERT_EQ(notes.size(), 1u);
  int pictures = 0;
  for (const Json& block : notes.begin()->second.doc["document"]["children"]) {
    // The web picture in the same note has no blob id and is passed over, which leaves the two
    // places of the stored one.
    if (block["type"] == "image" && blobIdOf(block["data"]["url"])) {
      EXPECT_TRUE(session_->attachmentInfo(QString::fromStdString(*blobIdOf(block["data"]["url"]))));
      ++pictures;
    }
  }
  EXPECT_EQ(pictures, 2); // the note is whole: both places of its picture are there
}

// A vault with every block Markdown can say, in nested folders, with pictures and files.
class GeneratedVault {
public:
  GeneratedVault(NotesSession& session, const QString& filesDir) : session_(session), filesDir_(filesDir) {}

  // Spreads the notes over the root and five nested folders by index: note 8 goes to places[2],
  // Projects, with the tag "group 0". The index in the title keeps the paths unique, which the
  // comparison by path depends on.
  void fill(int count) {
    const Folder work = session_.createFolder(QStringLiteral("Work"));
    const Folder projects = session_.createFolder(QStringLiteral("Projects"), work.id);
    const Folder year = session_.createFolder(QStringLiteral("2027"), projects.id);
    const Folder home = session_.createFolder(QStringLiteral("Home"));
    const Folder recipes = session_.createFolder(QStringLiteral("Recipes"), home.id);
    const std::vector<std::optional<QString>> places = {std::nullopt, work.id, projects.id,
                                                        year.id,      home.id, recipes.id};
    for (int i = 0; i < count; ++i) {
      Note note = session_.createNote(places[static_cast<std::size_t>(i) % places.size()]);
      note.title = QStringLiteral("Note %1 of the vault").arg(i);
      note.tags = {QStringLiteral("round trip"), QStringLiteral("group %1").arg(i % 4), QStringLiteral("заметки")};
      // Quotes, a comma and a backslash in one tag test the escaping in the front matter; badly
      // quoted, the comma would split the tag in two.
      if (i % 9 == 0) note.tags << QStringLiteral("say \"hi\", then \\ go");
      note.doc = document(i).toJson();
      session_.saveNote(note);
    }
  }

private:
  // Takes the block by value and returns it, so that a node and its text can be written as one
  // expression.
  static Block text(Block block, Delta runs) {
    block.setText(runs);
    return block;
  }
  // Without a style the attributes stay an empty object. Flags such as bold use the default value
  // true, while href passes its address as the value.
  static TextRun run(const std::string& text, const char* style = nullptr, DocJson value = true) {
    DocJson attributes = DocJson::object();
    if (style != nullptr) attributes[style] = std::move(value);
    return {text, attributes};
  }

  // The content depends on nothing but the index, so a failing note can be built again from its
  // number.
  NoteDocument document(int i) {
    const std::string n = std::to_string(i);
    NoteDocument doc;
    std::vector<Block>& blocks = doc.root.children;
    // Level 2, as an opening heading of level 1 may be taken for the note's title and leave the
    // body.
    blocks.push_back(text(headingNode(2), {run("Section " + n)}));
    blocks.push_back(text(paragraphNode(), {run("Plain " + n + " "), run("strong", "bold"), run(" and "),
                                            run("slanted", "italic"), run(" and "), run("gone", "strikethrough"),
                                            run(" and "), run("under", "underline"), run(" and "), run("x" + n, "code"),
                                            run(" and "), run("site", "href", "https://example.com/n" + n)}));
    Block bullet = text(bulletedNode(), {run("bullet " + n)});
    bullet.children.push_back(text(bulletedNode(), {run("inner " + n)}));
    blocks.push_back(bullet);
    // Every third note starts its list at 5 and the others carry no number. The second item has
    // none either, so the import must not add one.
    blocks.push_back(text(numberedNode(i % 3 == 0 ? std::optional<std::int64_t>(5) : std::nullopt), {run("first")}));
    blocks.push_back(text(numberedNode(), {run("second")}));
    Block done = text(todoNode(true), {run("done " + n)});
    done.children.push_back(text(todoNode(false), {run("open " + n)}));
    blocks.push_back(done);
    blocks.push_back(text(quoteNode(), {run("quoted " + n)}));
    // The blank line inside the code has to survive and must not end the block.
    blocks.push_back(text(codeBlockNode(), {run("let a = " + n + ";\n\nreturn a;")}));
    blocks.push_back(dividerNode());
    Block table = tableNode();
    for (Block& cell : table.children) {
      // The text carries the cell's own column and row, so "cell 10" belongs in column 1, row 0.
      // Swapped rows and columns would show up as a difference.
      const std::string at = cell.data["colPosition"].dump() + cell.data["rowPosition"].dump();
      cell.children[0].setText({run("cell " + at + " " + n)});
    }
    blocks.push_back(table);
    // Of 200 notes, 40 get a picture and 29 a text file; notes 0, 35, 70 and so on get both.
    if (i % 5 == 0) blocks.push_back(file(i, QStringLiteral("photo %1.png").arg(i), true));
    if (i % 7 == 0) blocks.push_back(file(i, QStringLiteral("notes-%1.txt").arg(i), false));
    blocks.push_back(text(paragraphNode(), {run("The end of " + n + ".")}));
    return doc;
  }

  Block file(int i, const QString& name, bool picture) {
    const QString path = QDir(filesDir_).filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    // The bytes differ from file to file, so a block that ends up with the wrong file gets a
    // different hash.
    out.write(QByteArray("contents of ") + name.toUtf8() + QByteArray::number(i).repeated(i + 1));
    // Closed first so that the whole content is on disk when the session takes the file.
    out.close();
    const BlobInfo blob = test::awaitTask(session_.addAttachment(path, name));
    return picture ? blobImageNode(blob.id.toStdString(), name.toStdString())
                   : attachmentNode(blob.id.toStdString(), blob.mime.toStdString(), name.toStdString(), blob.size);
  }

  NotesSession& session_;
  QString filesDir_;
};

// The document with each blob id replaced by the MD5 of the blob's bytes, which both accounts share.
Json withBlobContents(Json node, const std::function<QByteArray(const QString&)>& bytes) {
  if (node.is_object()) {
    for (auto& [key, value] : node.items()) {
      // Any string under these keys is looked up as a blob, so the function suits documents
      // without web pictures. Link targets are stored under href and stay as they are.
      if ((key == "url" || key == "blobId") && value.is_string()) {
        std::string id = value.get<std::string>();
        if (id.rfind("vn://blob/", 0) == 0) id = id.substr(10);
        const QByteArray data = bytes(QString::fromStdString(id));
        value = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toStdString();
      } else {
        // The node is a copy owned by this call, so values can be replaced in place without
        // changing the caller's document.
        value = withBlobContents(value, bytes);
      }
    }
  } else if (node.is_array()) {
    for (Json& child : node)
      child = withBlobContents(child, bytes);
  }
  return node;
}

TEST_F(ImportRunTest, AnExportedVaultComesBackBlockForBlock) {
  const QString filesDir = dir_.filePath(QStringLiteral("files"));
  // The generated files are opened for writing in this directory, and QFile would not create it.
  QDir().mkpath(filesDir);
  auto original = test::offlineSession(dir_.filePath(QStringLiteral("original")));
  GeneratedVault(*original, filesDir).fill(200);

  VaultExportInput input;
  for (const NoteSummary& summary : original->notes(NoteQuery{.all = true}))
    input.notes.push_back(*original->note(summary.id));
  for (const Folder& folder : original->folders())
    input.folders.push_back(folder);
  input.sources = exportSourcesFor(*original);
  input.stamp = QStringLiteral("round-trip");
  const ExportResult exported = test::awaitTask(exportVault(dir_.filePath(QStringLiteral("export")), input));

  const std::unique_ptr<ImportRun> run = import(ImportSource::Kind::markdownFolder, {exported.path});
  EXPECT_EQ(run->stage(), ImportRun::Stage::finished);
  // A skip here would mean that the export wrote something the import cannot take back.
  EXPECT_TRUE(run->skipped().empty());
  EXPECT_EQ(run->notesWritten(), 200);

  const std::map<QString, Note> imported = notesByPath();
  const std::map<QString, Note> expected = notesByPath(*original);
  // An id means something only in its own account, so each document is resolved against the
  // session it came from.
  const auto expectedBytes = [&](const QString& id) { return blobBytes(*original, id); };
  const auto importedBytes = [&](const QString& id) { return blobBytes(*session_, id); };

  // Equal sizes, together with every expected path being found below, mean that no extra note came
  // in.
  ASSERT_EQ(imported.size(), expected.size());
  for (const auto& [path, note] : expected) {
    SCOPED_TRACE(path.toStdString());
    ASSERT_TRUE(imported.count(path));
    EXPECT_EQ(withBlobContents(imported.at(path).doc, importedBytes).dump(),
              withBlobContents(note.doc, expectedBytes).dump());
    EXPECT_EQ(imported.at(path).tags, note.tags);
  }
  // The paths cover folders with notes in them; the count also catches an empty one, such as a
  // folder made for the exported files.
  EXPECT_EQ(session_->folders().size(), original->folders().size());
}

} // namespace
} // namespace velmo
