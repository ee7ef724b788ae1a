/*
 * Drives the note editor's attachments through its real widgets: inserting files and pictures,
 * loading web pictures, opening, saving, exporting and printing. A test sets what TestDesktop
 * should answer, sets the editor going by a menu entry, drop, paste, click or key, waits with
 * waitUntil for the asynchronous outcome, then checks the block tree, the painted boxes, the
 * toasts and the files on disk. The desktop callbacks point back at the fixture's own TestDesktop,
 * so answers changed later reach the next dialog. The web tests add a loopback server and a
 * network manager that leads one made-up https host to it.
 */
#include "core/settings/app_settings.h"
#include "core/ui/note_menu.h"
#include "core/ui/v_toast.h"
#include "features/editor/attachments/attachment_files.h"
#include "features/editor/attachments/attachment_views.h"
#include "features/editor/body/block_editor.h"
#include "features/editor/body/editor_format_bar.h"
#include "features/editor/qtext/block_format.h"
#include "features/editor/screen/editor_header.h"
#include "features/export/note_export_action.h"
#include "gui/editor/attachment_test_desktop.h"
#include "gui/editor/editor_gui_fixture.h"
#include "gui/editor/note_editor_fixture.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextBlock>
#include <QUrl>

namespace velmo::testing {
namespace {

using Button = AttachmentViews::Button;

class AttachmentFilesTest : public KitGuiTest {};

TEST_F(AttachmentFilesTest, SizeTextsAndFileKinds) {
  // The rows sit at the edges: 1536 / 1024 = 1.5 keeps a decimal, 10240 / 1024 = 10 drops it.
  // 1048575 is one byte short of 1024 * 1024, so it stays in KB and rounds up to "1024 KB" instead
  // of turning into "1.0 MB".
  const struct {
    qint64 bytes;
    const char* english;
  } sizes[] = {{0, "0 B"},           {1023, "1023 B"},    {1536, "1.5 KB"},   {10240, "10 KB"},
               {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {26214400, "25 MB"}};
  for (const auto& size : sizes) {
    EXPECT_EQ(formatFileSize(size.bytes, true), QString::fromUtf8(size.english)) << size.bytes;
  }
  // With false the units are Cyrillic, while the decimal sign stays a full stop.
  EXPECT_EQ(formatFileSize(1536, false), QStringLiteral("1.5 КБ"));
  EXPECT_EQ(formatFileSize(3 * 1048576, false), QStringLiteral("3.0 МБ"));
  const struct {
    const char* name;
    // What isImageName must answer. It is narrower than "opens without asking": scan.tiff is false
    // here and yet not risky, and so is "photo.jpg.", whose trailing full stop is dropped for the
    // risk but not for this answer.
    bool picture;
    // What asksBeforeOpening must answer. README has no suffix and ".png" is nothing but a dot and
    // a word, so neither counts as a known kind and both ask.
    bool risky;
  } kinds[] = {
      // Pictures, PDF, plain text and office documents open without asking.
      {"photo.JPG", true, false},
      {"scan.tiff", false, false},
      {"Report.PDF", false, false},
      {"notes.txt", false, false},
      {"table.csv", false, false},
      {"letter.docx", false, false},
      {"budget.XLSX", false, false},
      {"slides.odp", false, false},
      // Everything else asks, also kinds no list of risky types foresaw.
      {"setup.EXE", false, true},
      {"run.ps1", false, true},
      {"notes.js", false, true},
      {"site.url", false, true},
      {"panel.cpl", false, true},
      {"console.msc", false, true},
      {"script.vbe", false, true},
      {"module.psm1", false, true},
      {"app.appref-ms", false, true},
      {"help.chm", false, true},
      {"disk.iso", false, true},
      {"addin.xll", false, true},
      {"macros.docm", false, true},
      {"launcher.desktop", false, true},
      {"install.sh", false, true},
      {"Tool.AppImage", false, true},
      {"README", false, true},
      {".png", false, true},
      // Windows drops trailing full stops and spaces: what it would run decides.
      {"x.exe.", false, true},
      {"x.exe . .", false, true},
      {"photo.jpg.", false, false},
  };
  for (const auto& kind : kinds) {
    EXPECT_EQ(isImageName(QString::fromUtf8(kind.name)), kind.picture) << kind.name;
    EXPECT_EQ(asksBeforeOpening(QString::fromUtf8(kind.name)), kind.risky) << kind.name;
  }
  // Were this name unknown, both sides of the next comparison could be null icons and would say
  // nothing about fileIcon.
  ASSERT_FALSE(Icon::named(u"description").isNull());
  EXPECT_EQ(fileIcon(QStringLiteral("a.pdf")), Icon::named(u"description"));
  EXPECT_EQ(fileIcon(QStringLiteral("a.JPEG")), icons::kImage);
  EXPECT_EQ(fileIcon(QStringLiteral("a.7z")), Icon::named(u"archive"));
  EXPECT_EQ(fileIcon(QStringLiteral("notes")), Icon::named(u"insert_drive_file"));
}

// Gives each test an open note of one empty paragraph, an editor wired to the faked desktop, and a
// folder for the files to be chosen. The attachment storage stays the session's own.
class AttachmentsTest : public NoteEditorTest {
protected:
  void SetUp() override {
    NoteEditorTest::SetUp();
    // The tests compare toasts, dialog titles and menu labels as English text.
    AppSettings::instance().setLocale(QStringLiteral("en"));
    // Has to be set before desktop.files() below: that call copies this path into its result,
    // while the other answers are read from the desktop each time a dialog is asked for.
    desktop.copiesDir = files.filePath(QStringLiteral("open-copies"));
    note = seedNote(QStringLiteral("Trip"), page(para()));
    open(note.id);
    services = AttachmentServices::forSession(*session);
    services.desktop = desktop.files();
    editor->setAttachmentServices(services);
  }

  // Makes a file of `size` zero bytes, whatever its name promises: photo.jpg made here holds no
  // picture. The open test relies on the zeros to tell a fresh copy from a changed one.
  QString file(const QString& name, qint64 size) {
    const QString path = files.filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.resize(size));
    return path;
  }
  // Writes PNG data whatever the suffix says, so drop.jpg is a PNG inside. Use this and not file()
  // where the picture must decode.
  QString picture(const QString& name, QSize size = {64, 48}) {
    const QString path = files.filePath(name);
    writePicture(path, size);
    return path;
  }

  // Chooses `paths` in the open dialog reached through the format bar's Insert menu.
  void insertThroughMenu(const QString& entry, const QStringList& paths) {
    desktop.chosen = paths;
    // Counted before the choice, because inserting may start as soon as the entry is chosen. From
    // one empty paragraph, three files end in 1 + 3 = 4 blocks.
    const int before = editor->body()->document()->blockCount();
    editor->formatBar()->openInsertMenu()->choose(entry);
    // A toast ends the wait as well, since a refused file never adds its block. After a partly
    // refused choice the caller therefore has to wait for the remaining blocks itself, and a toast
    // left from an earlier step ends the wait at once.
    ASSERT_TRUE(waitUntil([&] { return editor->body()->document()->blockCount() >= before + paths.size(); }, 5000) ||
                !toasts().isEmpty());
    QCoreApplication::processEvents();
  }

  // Returned by value, a snapshot that later edits do not reach. A condition that waits for blocks
  // must call it again each time.
  std::vector<Block> topBlocks() const { return editor->body()->content().root.children; }
  QStringList toasts() const {
    QStringList out;
    for (const VToast* toast : editor->findChildren<VToast*>()) {
      out.append(toast->message());
    }
    return out;
  }
  // Counts the files in the blobs folder on disk and not the blocks of the note, so it also shows
  // what a refused file left behind. A folder that does not exist counts as 0.
  int blobCount() const {
    return static_cast<int>(QDir(dir.filePath(QStringLiteral("blobs"))).entryList(QDir::Files).size());
  }
  // Position of the n-th atomic block of `type`.
  int positionOf(const char* type, int nth = 0) const {
    // Walks the text document and not the block tree. `nth` is lowered only at blocks of the
    // wanted type, because the type is compared first: with nth = 1 the first match lowers it to 0
    // and the second is returned. Too few matches give -1.
    for (QTextBlock block = editor->body()->document()->begin(); block.isValid(); block = block.next()) {
      if (blockInfo(block).type == QLatin1String(type) && nth-- == 0) return block.position();
    }
    return -1;
  }
  // Clicks a card or picture button where it was painted.
  void click(int position, Button button) {
    // The button boxes are known from painting, so an edit or a new state must be painted before
    // asking for them.
    editor->body()->viewport()->repaint();
    const std::optional<QRectF> box = editor->attachments()->buttonRect(position, button);
    ASSERT_TRUE(box.has_value());
    // buttonRect answers in document coordinates, the mouse needs viewport ones: with the view
    // scrolled down by 300, a button at y = 450 is clicked at y = 150.
    const QPoint offset(editor->body()->horizontalScrollBar()->value(), editor->body()->verticalScrollBar()->value());
    QTest::mouseClick(editor->body()->viewport(), Qt::LeftButton, {}, box->center().toPoint() - offset);
  }
  // A key the block lacks gives an empty string, so a comparison with the expected text fails
  // instead of throwing.
  QString blockString(const Block& block, const char* key) const {
    return QString::fromStdString(block.data.value(key, std::string()));
  }

  // Holds the files to choose and everything saved or exported. It is apart from `dir`, where the
  // blobs lie, so these files never count in blobCount().
  QTemporaryDir files;
  // The callbacks made by files() keep a pointer to this object, so change its fields in place to
  // steer the next dialog.
  TestDesktop desktop;
  // Kept so that a test can change a part and hand the whole to the editor again, as openPictures
  // does.
  AttachmentServices services;
  Note note;
};

TEST_F(AttachmentsTest, ChosenFilesBecomePicturesOrCardsInTheirOrder) {
  const QString photo = picture(QStringLiteral("photo.png"), {1200, 300});
  const QString text = file(QStringLiteral("notes.txt"), 1536);
  const QString upper = picture(QStringLiteral("SHOT.PNG"));
  insertThroughMenu(QStringLiteral("image"), {photo, text, upper});
  insertThroughMenu(QStringLiteral("file"), {upper});
  ASSERT_EQ(desktop.asked, (std::vector<InsertKind>{InsertKind::image, InsertKind::file}));

  const std::vector<Block> blocks = topBlocks();
  ASSERT_EQ(blocks.size(), 5u); // each inserted block took the place of the empty paragraph before it
  EXPECT_EQ(blocks[0].type, "image");
  EXPECT_EQ(blocks[1].type, "attachment"); // a non-picture chosen through Image
  EXPECT_EQ(blocks[2].type, "image");
  EXPECT_EQ(blocks[3].type, "attachment"); // a picture chosen through File
  EXPECT_EQ(blocks[4].type, "paragraph");
  EXPECT_EQ(blockString(blocks[0], "name"), QStringLiteral("photo.png"));
  const QString photoUrl = blockString(blocks[0], "url");
  ASSERT_TRUE(photoUrl.startsWith(QStringLiteral("vn://blob/")));
  const std::optional<BlobInfo> stored = session->attachmentInfo(photoUrl.mid(10));
  ASSERT_TRUE(stored.has_value());
  EXPECT_FALSE(stored->uploaded); // sealed and sent by the next sync run, never as it is
  EXPECT_EQ(blockString(blocks[1], "name"), QStringLiteral("notes.txt"));
  EXPECT_EQ(blocks[1].data.value("size", 0), 1536);
  EXPECT_EQ(blockString(blocks[1], "mime"), QStringLiteral("text/plain"));
  EXPECT_EQ(blockString(blocks[3], "name"), QStringLiteral("SHOT.PNG"));
  // One blob for each chosen file: SHOT.PNG was chosen twice and is stored twice, although its
  // bytes are the same.
  EXPECT_EQ(blobCount(), 4);
  // The caret waits in the paragraph after the last block.
  EXPECT_EQ(editor->body()->textCursor().block(), editor->body()->document()->lastBlock());

  // The picture arrives decoded, scaled to the column (wider than it), aspect kept.
  ASSERT_TRUE(waitUntil(
      [&] { return editor->attachments()->pictureState(photoUrl) == AttachmentViews::PictureState::loaded; }));
  // A picture arriving changes the layout only: the note is not edited by it.
  editor->flush();
  // flush() has just settled the inserts themselves, so an editor found dirty after this could
  // only owe it to the picture.
  editor->attachments()->retry(photoUrl);
  ASSERT_TRUE(waitUntil(
      [&] { return editor->attachments()->pictureState(photoUrl) == AttachmentViews::PictureState::loaded; }));
  EXPECT_FALSE(editor->isDirty());
  const QTextBlock first = editor->body()->document()->findBlock(positionOf("image"));
  // 1200 x 300 in a column of 600 is halved, which makes the height 150.
  const std::optional<QSizeF> shown = editor->attachments()->contentSize(first, 600);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(*shown, QSizeF(600, 150));
}

// A loopback web host for pictures that counts the requests it gets: /p.png is a small PNG, /huge.png a body past
// any small cap sent without announcing its length, /declared.png announces a length past the cap, /silent.png is
// never answered.
class PictureServer : public QTcpServer {
public:
  // Encodes the picture once into png_, then listens. Each accepted socket hands its data to
  // answer() and is also the context of that connection, so the handler goes when the socket does.
  PictureServer() {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer buffer(&png_);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Port 0 lets the system pick a free port, so parallel runs do not collide. serverPort() means
    // something only after this call.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      QTcpSocket* socket = nextPendingConnection();
      connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(*socket); });
    });
  }
  QString url(const char* path = "/p.png") const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QLatin1String(path));
  }
  int requests() const { return requests_; }

private:
  void answer(QTcpSocket& socket) {
    const QByteArray head = socket.readAll();
    // Counted before the path is looked at, so a request that is never answered counts too.
    ++requests_;
    // A request starts like "GET /p.png?key HTTP/1.1", so the second piece is the path with its
    // query. "/p.png?key" equals none of the special paths below and gets the small PNG.
    const QByteArray path = head.split(' ').value(1);
    // Neither writes nor closes: the connection stays open, and only the client's own timeout can
    // end the request.
    if (path == "/silent.png") return;
    QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n";
    if (path == "/huge.png") {
      // 65536 bytes and no Content-Length: the client can find the body too large only by counting
      // what arrives.
      reply += "\r\n" + QByteArray(64 * 1024, 'x');
    } else if (path == "/declared.png") {
      // Only the header is over the cap. The body is the same small PNG that loads elsewhere under
      // that cap, so counting received bytes would not refuse it.
      reply += "Content-Length: 65536\r\n\r\n" + png_;
    } else {
      reply += "Content-Length: " + QByteArray::number(png_.size()) + "\r\n\r\n" + png_;
    }
    socket.write(reply);
    // Closes only after the written reply has gone out. For /huge.png this close is also what
    // marks the end of the body.
    socket.disconnectFromHost();
  }

  QByteArray png_;
  int requests_ = 0;
};

// Sends what the views ask of https://pictures.test to the loopback server, so that the https rule stays as shipped.
class LoopbackWeb : public QNetworkAccessManager {
public:
  explicit LoopbackWeb(quint16 port) : port_(port) {}

protected:
  // Runs after the views have judged the https address, and changes only where the request goes: a
  // copy of it is sent by http to the local port, with path and query kept. Other hosts pass
  // unchanged, so a plain http request to the server would still arrive there and be counted.
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
    QNetworkRequest local(request);
    QUrl url = request.url();
    if (url.host() == QLatin1String("pictures.test")) {
      url.setScheme(QStringLiteral("http"));
      url.setHost(QStringLiteral("127.0.0.1"));
      url.setPort(port_);
      local.setUrl(url);
    }
    return QNetworkAccessManager::createRequest(op, local, data);
  }

private:
  quint16 port_;
};

// Adds web pictures to the attachment fixture. Each test starts with the setting off, so an https
// picture waits for a click unless the test itself switches the setting on.
class WebPicturesTest : public AttachmentsTest {
protected:
  void SetUp() override {
    AttachmentsTest::SetUp();
    AppSettings::instance().setLoadWebPictures(false);
  }
  // AppSettings is one instance for the whole process, so a test that switched the setting on must
  // not leave it on for the next.
  void TearDown() override {
    AppSettings::instance().setLoadWebPictures(false);
    AttachmentsTest::TearDown();
  }

  // Ends in a comma, so another block must follow it in the page; openPictures closes the list
  // with a bare para().
  static std::string imageBlock(const QString& url) {
    return R"({"type":"image","data":{"url":")" + url.toStdString() + R"(","name":"w.png"}},)";
  }
  // Opens a note of the given pictures with the loopback web and lays it out to the end.
  void openPictures(const QStringList& urls) {
    std::string blocks;
    for (const QString& url : urls)
      blocks += imageBlock(url) + para() + ",";
    open(seedNote(QStringLiteral("Web"), page(blocks + para())).id);
    // The services are handed over again after the note is open, so that its pictures are fetched
    // through the loopback web with the small limits below.
    services.web.network = &web;
    // The small PNG fits into 1024 bytes, the 65536 of /huge.png and /declared.png do not.
    services.web.maxBytes = 1024;
    services.web.timeout = std::chrono::milliseconds(400);
    editor->setAttachmentServices(services);
    // Asking for the size lays the document out to its end, so pictures below the visible part are
    // reached too. The repaint after it gives the buttons their boxes.
    editor->body()->document()->size();
    editor->body()->viewport()->repaint();
    // Gives a request that should not have been made the time to reach the server; without it a
    // count of 0 would prove little.
    QTest::qWait(200);
  }
  // Empty for an address the views hold no picture of. That compares unequal to every state, so
  // waitForState simply goes on waiting.
  std::optional<AttachmentViews::PictureState> state(const QString& url) const {
    return editor->attachments()->pictureState(url);
  }
  bool waitForState(const QString& url, AttachmentViews::PictureState wanted) {
    return waitUntil([&] { return state(url) == wanted; }, 5000);
  }

  PictureServer server;
  // Declared after `server` because members are initialised in that order and this one reads the
  // port the server already listens on.
  LoopbackWeb web{server.serverPort()};
};

using PictureState = AttachmentViews::PictureState;

TEST_F(WebPicturesTest, NothingLeavesBeforeAClickAndOnlyHttpsEverLoads) {
  const QString clicked = QStringLiteral("https://pictures.test/p.png");
  // The query makes it another address and so another picture, while the server answers both
  // alike.
  const QString byKey = QStringLiteral("https://pictures.test/p.png?key");
  const QString plain = server.url();
  openPictures({clicked, byKey, plain, QStringLiteral("ftp://a.example/p.png")});
  EXPECT_EQ(server.requests(), 0);
  EXPECT_EQ(state(clicked), PictureState::awaitingClick);
  EXPECT_EQ(state(byKey), PictureState::awaitingClick);
  EXPECT_EQ(state(plain), PictureState::failed);
  EXPECT_EQ(editor->attachments()->webFailure(plain), WebPictureFailure::notHttps);
  const QTextBlock first = editor->body()->document()->findBlock(positionOf("image"));
  // An unloaded picture takes the whole column at a fixed height, as its real size is not known
  // yet.
  EXPECT_EQ(editor->attachments()->contentSize(first, 600), QSizeF(600, AttachmentViews::kPlaceholderHeight));

  click(positionOf("image", 0), Button::load);
  ASSERT_TRUE(waitForState(clicked, PictureState::loaded));
  EXPECT_EQ(server.requests(), 1);
  // 40 x 20 is narrower than the column of 600 and keeps its own size: pictures are scaled down,
  // never up.
  EXPECT_EQ(editor->attachments()->contentSize(first, 600), QSizeF(40, 20));
  EXPECT_EQ(state(byKey), PictureState::awaitingClick) << "a click loads that picture only";

  // The caret on a placeholder makes it a button: Space loads it.
  QTextCursor caret(editor->body()->document());
  caret.setPosition(positionOf("image", 1));
  editor->body()->setTextCursor(caret);
  editor->body()->setFocus();
  editor->body()->viewport()->repaint();
  QTest::keyClick(editor->body(), Qt::Key_Space);
  ASSERT_TRUE(waitForState(byKey, PictureState::loaded));
  EXPECT_EQ(server.requests(), 2);
  EXPECT_FALSE(editor->isDirty()) << "loading a picture edits nothing";

  // Plain http offers no way to load it: no button, and Retry leaves it alone.
  EXPECT_FALSE(editor->attachments()->buttonRect(positionOf("image", 2), Button::retry).has_value());
  EXPECT_FALSE(editor->attachments()->buttonRect(positionOf("image", 2), Button::load).has_value());
  editor->attachments()->retry(plain);
  // Waits for something that must not happen, so there is no condition to wait on.
  QTest::qWait(200);
  EXPECT_EQ(state(plain), PictureState::failed);
  EXPECT_EQ(server.requests(), 2);
  const QTextBlock ftp = editor->body()->document()->findBlock(positionOf("image", 3));
  EXPECT_EQ(editor->attachments()->contentSize(ftp, 600), QSizeF(600, AttachmentViews::kErrorHeight));
}

TEST_F(WebPicturesTest, ThePictureCapAndTheTimeoutEndInTheFailedFrame) {
  const struct {
    const char* path;
    WebPictureFailure failure;
  } cases[] = {{"/huge.png", WebPictureFailure::tooLarge},
               {"/declared.png", WebPictureFailure::tooLarge},
               {"/silent.png", WebPictureFailure::timedOut}};
  for (const auto& c : cases) {
    const QString url = QStringLiteral("https://pictures.test") + QLatin1String(c.path);
    // A note of its own for each case, so that the only picture, at index 0, is the one under
    // test.
    openPictures({url});
    click(positionOf("image"), Button::load);
    ASSERT_TRUE(waitForState(url, PictureState::failed)) << c.path;
    EXPECT_EQ(editor->attachments()->webFailure(url), c.failure) << c.path;
    // The failed frame has other buttons than the placeholder, and their boxes are known only once
    // it is painted.
    editor->body()->viewport()->repaint();
    EXPECT_TRUE(editor->attachments()->buttonRect(positionOf("image"), Button::retry).has_value()) << c.path;
  }
}

TEST_F(WebPicturesTest, WithTheSettingOnHttpsPicturesLoadWithoutAClick) {
  const QString url = QStringLiteral("https://pictures.test/p.png");
  openPictures({url, server.url()});
  ASSERT_EQ(state(url), PictureState::awaitingClick);
  // Switched on while the note is shown: the waiting picture loads at once, plain http still never does.
  AppSettings::instance().setLoadWebPictures(true);
  ASSERT_TRUE(waitForState(url, PictureState::loaded));
  // Still 1: the plain http picture in the same note points at this very server and would have
  // been counted.
  EXPECT_EQ(server.requests(), 1);
  // A note shown with the setting on asks straight away.
  openPictures({QStringLiteral("https://pictures.test/p.png?next")});
  // The new query makes it a picture not loaded before, so it has to be fetched, as the second
  // request shows.
  ASSERT_TRUE(waitForState(QStringLiteral("https://pictures.test/p.png?next"), PictureState::loaded));
  EXPECT_EQ(server.requests(), 2);
}

// Pictures that arrive together are laid out together. Afterwards every picture block has the height of its final
// frame, the blocks after it have followed, and the note is not edited by it. Both ways of laying them out are taken:
// pictures scattered through text, and a run of pictures before a long text.
TEST_F(AttachmentsTest, PicturesArrivingTogetherTakeTheirSizeAndEditNothing) {
  // Files never stored: each picture ends in its error frame. The editor keeps what it learnt of a picture, so each
  // arrangement has pictures of its own.
  const auto missingPicture = [](const char* arrangement, int i) {
    return R"({"type":"image","data":{"url":"vn://blob/)" + std::string(arrangement) + std::to_string(i) +
           R"(","name":"p.png"}},)";
  };
  // "scattered" puts a paragraph after each of its 12 pictures. "before-long-text" has textEvery =
  // 12, so (i + 1) % 12 is 0 only after the last picture, and 120 more paragraphs follow the run.
  const struct {
    const char* name;
    int pictures;
    int textEvery; // a paragraph after every this many pictures
    int textAfter; // paragraphs after the pictures
  } cases[] = {{"scattered", 12, 1, 1}, {"before-long-text", 12, 12, 120}};
  for (const auto& arrangement : cases) {
    std::string blocks;
    for (int i = 0; i < arrangement.pictures; ++i) {
      blocks += missingPicture(arrangement.name, i);
      if ((i + 1) % arrangement.textEvery == 0) blocks += para("Some words between the pictures") + ",";
    }
    for (int i = 0; i < arrangement.textAfter; ++i)
      blocks += para("A line of text after them") + ",";
    const Note other = seedNote(QString::fromUtf8(arrangement.name), page(blocks + para()));
    open(other.id);
    BlockEditor& body = *editor->body();
    // Watches from after the note is open, so only edits made while the pictures arrive are
    // counted.
    QSignalSpy edits(&body, &BlockEditor::edited);
    QTextDocument& document = *body.document();
    document.size(); // laid out to the end: every picture is asked for
    // True once every picture block has exactly the height of the error frame; a single one still
    // waiting keeps it false.
    const auto settled = [&] {
      for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (blockInfo(block).type != QLatin1String("image")) continue;
        if (document.documentLayout()->blockBoundingRect(block).height() != AttachmentViews::kErrorHeight) return false;
      }
      return true;
    };
    ASSERT_TRUE(waitUntil(settled, 5000)) << arrangement.name;
    // The blocks stand where laying out the whole note afresh puts them.
    const auto tops = [&] {
      std::vector<qreal> out;
      for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        out.push_back(document.documentLayout()->blockBoundingRect(block).top());
      return out;
    };
    // Taken before the fresh layout below. Had a block stayed where it stood before the pictures
    // above it changed height, its top would differ from the second list.
    const std::vector<qreal> relaidOut = tops();
    // Setting the page size, even to the same value, makes Qt lay out the whole document again.
    document.setPageSize(document.pageSize());
    document.size();
    EXPECT_EQ(relaidOut, tops()) << arrangement.name;
    EXPECT_EQ(edits.count(), 0) << arrangement.name;
    EXPECT_FALSE(editor->isDirty()) << arrangement.name;
  }
}

TEST_F(AttachmentsTest, SlashItemsImageAndFileOpenThePicker) {
  BlockEditor& body = *editor->body();
  body.setFocus();
  for (const QString& label : {QStringLiteral("Image"), QStringLiteral("File")}) {
    body.moveCursor(QTextCursor::End);
    typeText(&body, QStringLiteral("/"));
    ASSERT_TRUE(body.slashMenuOpen());
    int row = 0;
    // Looks the entry up by its label, as its row is not fixed. Without a match `row` ends at the
    // size of the list.
    while (row < static_cast<int>(body.slashItems().size()) && body.slashItems()[row].label() != label)
      ++row;
    body.chooseSlashEntry(row);
    // `chosen` is empty here, so the picker returns no files; this lets what was queued after the
    // choice run before the next round.
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(desktop.asked, (std::vector<InsertKind>{InsertKind::image, InsertKind::file}));
  EXPECT_EQ(topBlocks().size(), 1u); // nothing chosen, nothing inserted, the "/" gone
  EXPECT_EQ(editor->body()->content().toText(), page(para()));
}

TEST_F(AttachmentsTest, TwentyFiveMegabytesAreTheLimitAndALargerFileLeavesNothingBehind) {
  const QString edge = file(QStringLiteral("edge.bin"), kMaxAttachmentBytes);
  const QString big = file(QStringLiteral("big.bin"), kMaxAttachmentBytes + 1);
  const QString small = file(QStringLiteral("small.txt"), 10);
  // The refused file comes first, to show that it does not stop the ones after it.
  insertThroughMenu(QStringLiteral("file"), {big, edge, small});
  // The toast for big.bin may have ended the wait inside insertThroughMenu before the other two
  // were in. Three blocks are two cards and the last paragraph.
  ASSERT_TRUE(waitUntil([&] { return topBlocks().size() == 3u; }, 10000));
  EXPECT_EQ(blockString(topBlocks()[0], "name"), QStringLiteral("edge.bin"));
  EXPECT_EQ(blockString(topBlocks()[1], "name"), QStringLiteral("small.txt"));
  EXPECT_EQ(toasts(),
            QStringList{QStringLiteral("The file “big.bin” is larger than 25 MB and cannot be added to a note.")});
  // Only edge.bin and small.txt were stored; the refused file left no blob.
  EXPECT_EQ(blobCount(), 2);

  // A dropped file goes the same way.
  QMimeData dropped;
  dropped.setUrls({QUrl::fromLocalFile(big)});
  const QPoint at = editor->body()->viewport()->rect().center();
  // A drop is preceded by an enter event, which the editor must accept for files before anything
  // can be dropped.
  QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(editor->body()->viewport(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(editor->body()->viewport(), &drop);
  QCoreApplication::processEvents();
  EXPECT_EQ(topBlocks().size(), 3u);
  EXPECT_EQ(blobCount(), 2);

  desktop.pickerFails = true;
  // Not through insertThroughMenu: nothing is inserted, and the toast about big.bin could end its
  // wait at once. The picker throws inside its coroutine, so the error reaches the editor when it
  // awaits the answer.
  editor->formatBar()->openInsertMenu()->choose(QStringLiteral("image"));
  ASSERT_TRUE(waitUntil([&] { return toasts().contains(QStringLiteral("Could not open the file picker.")); }));
}

TEST_F(AttachmentsTest, DroppedFilesAndAPastedPictureGoThroughTheInsertPath) {
  QMimeData dropped;
  dropped.setUrls({QUrl::fromLocalFile(picture(QStringLiteral("drop.jpg"))),
                   QUrl::fromLocalFile(file(QStringLiteral("plan.pdf"), 2048))});
  const QPoint at = editor->body()->viewport()->rect().topLeft() + QPoint(50, 5);
  QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(editor->body()->viewport(), &enter);
  QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(editor->body()->viewport(), &drop);
  ASSERT_TRUE(waitUntil([&] { return topBlocks().size() == 3u; }));
  EXPECT_EQ(topBlocks()[0].type, "image");
  EXPECT_EQ(topBlocks()[1].type, "attachment");

  auto* pasted = new QMimeData; // the clipboard takes it
  QImage shot(32, 32, QImage::Format_RGB32);
  shot.fill(Qt::white);
  pasted->setImageData(shot);
  QApplication::clipboard()->setMimeData(pasted);
  editor->body()->moveCursor(QTextCursor::End);
  editor->body()->paste();
  // Two dropped blocks, the pasted picture and the last paragraph.
  ASSERT_TRUE(waitUntil([&] { return topBlocks().size() == 4u; }, 5000));
  const Block picture = topBlocks()[2];
  EXPECT_EQ(picture.type, "image");
  // Clipboard pixels come without a file name, so the editor has to make one up.
  EXPECT_TRUE(blockString(picture, "name").startsWith(QStringLiteral("Picture ")));
  EXPECT_TRUE(blockString(picture, "name").endsWith(QStringLiteral(".png")));
  EXPECT_TRUE(waitUntil([&] {
    return editor->attachments()->pictureState(blockString(picture, "url")) == AttachmentViews::PictureState::loaded;
  }));
  // Inserting is editing: the note is saved after the usual pause.
  clock->advance(NoteEditor::kSaveDelayMs);
  // The clock is moved by hand, so the save comes without a real wait. What is stored must equal
  // the editor's content text for text.
  EXPECT_EQ(stored(note.id).doc.dump(), editor->body()->content().toText());
}

TEST_F(AttachmentsTest, OpenAsksFirstUnlessTheKindIsKnownAndWritesAFreshCopy) {
  const QString photo = file(QStringLiteral("photo.jpg"), 300);
  const QString setup = file(QStringLiteral("setup.EXE"), 200);
  insertThroughMenu(QStringLiteral("file"), {photo, setup});
  const int photoCard = positionOf("attachment", 0);
  const int setupCard = positionOf("attachment", 1);
  const QString photoId = blockString(topBlocks()[0], "blobId");

  click(photoCard, Button::open);
  ASSERT_TRUE(waitUntil([&] { return desktop.opened.size() == 1; }));
  // The folder is named after the blob and the file keeps its own name, so two attachments called
  // photo.jpg get different paths and the suffix still tells the desktop what to open.
  const QString copy = QDir(desktop.copiesDir).filePath(photoId + QStringLiteral("/photo.jpg"));
  EXPECT_EQ(desktop.opened.front(), copy);
  EXPECT_EQ(desktop.marked, QStringList{copy}) << "marked as coming from elsewhere before it was opened";
  // Only the owner may look into the copies or swap one.
  const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                         QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
  // QFile reports the rights of the current user beside those of the owner, so both sets are
  // expected. Equality also rules out any right for group or others.
  EXPECT_EQ(QFile::permissions(desktop.copiesDir), ownerOnly);
  EXPECT_EQ(QFile::permissions(QFileInfo(copy).path()), ownerOnly);
  // A copy changed in between (same length) is never opened: every open writes the blob out afresh.
  QFile mark(copy);
  // ReadWrite does not cut the file, so "X" replaces the first byte and the length stays 300: a
  // comparison of sizes alone would not notice the change.
  ASSERT_TRUE(mark.open(QIODevice::ReadWrite));
  mark.write("X");
  mark.close();
  click(photoCard, Button::open);
  ASSERT_TRUE(waitUntil([&] { return desktop.opened.size() == 2; }));
  ASSERT_TRUE(mark.open(QIODevice::ReadOnly));
  // file() filled the original with zeros, so the first byte is 0 again only if the copy was
  // written anew.
  EXPECT_EQ(mark.read(1), QByteArray(1, '\0'));
  EXPECT_EQ(mark.size(), 300);
  mark.close();

  // Cancel first, then confirm. The count is still 2 while each dialog is open, and reaches 3 only
  // after the second round, which shows that cancelling opened nothing.
  for (const bool confirm : {false, true}) {
    click(setupCard, Button::open);
    QWidget* answer = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      answer = editor->findChild<QWidget*>(confirm ? QStringLiteral("confirm-ok") : QStringLiteral("confirm-cancel"));
      return answer != nullptr && answer->isVisible();
    }));
    EXPECT_TRUE(editor->findChild<QLabel*>(QStringLiteral("confirm-title"))
                    ->text()
                    .contains(QStringLiteral("Open this file?")));
    EXPECT_EQ(desktop.opened.size(), 2);
    QTest::mouseClick(answer, Qt::LeftButton);
    // Waits until the dialog is gone, or the next round could find the buttons of the old one.
    ASSERT_TRUE(waitUntil([&] { return editor->findChild<QWidget*>(QStringLiteral("confirm-ok")) == nullptr; }));
  }
  ASSERT_TRUE(waitUntil([&] { return desktop.opened.size() == 3; }));
  EXPECT_TRUE(desktop.opened.back().endsWith(QStringLiteral("/setup.EXE")));

  // Save as writes a copy where the dialog says.
  desktop.saveTo = files.filePath(QStringLiteral("saved.jpg"));
  click(photoCard, Button::save);
  ASSERT_TRUE(waitUntil([&] { return toasts().contains(QStringLiteral("File saved.")); }));
  EXPECT_EQ(desktop.saveTitles.back(), QStringLiteral("Save file"));
  // 300 is the size photo.jpg was made with, so the whole file was written and not just created.
  EXPECT_EQ(QFileInfo(*desktop.saveTo).size(), 300)
      << desktop.saveTo->toStdString() << " " << QFileInfo::exists(*desktop.saveTo);
}

TEST_F(AttachmentsTest, CardButtonsLightUpUnderThePointerAndCtrlEnterOpensTheCardAtTheCaret) {
  insertThroughMenu(QStringLiteral("file"), {file(QStringLiteral("plan.pdf"), 120)});
  const int card = positionOf("attachment");
  QWidget* viewport = editor->body()->viewport();
  viewport->repaint();
  const std::optional<QRectF> openBox = editor->attachments()->buttonRect(card, Button::open);
  ASSERT_TRUE(openBox.has_value());
  const QPoint offset(editor->body()->horizontalScrollBar()->value(), editor->body()->verticalScrollBar()->value());
  // The same shift from document to viewport as in click(), then widened to whole pixels.
  const QRect shown = openBox->translated(-offset).toAlignedRect();
  // A corner of the button, where the icon never reaches: only the hover fill changes it.
  const QPoint corner = shown.topLeft() + QPoint(3, shown.height() / 2);
  const QColor resting = viewport->grab().toImage().pixelColor(corner);
  const Qt::CursorShape before = viewport->cursor().shape();

  QTest::mouseMove(viewport, shown.center());
  EXPECT_EQ(viewport->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_NE(viewport->grab().toImage().pixelColor(corner), resting) << "hovered look";
  // Three widths to the left of the centre is well outside the button, so both the cursor and the
  // fill must go back.
  QTest::mouseMove(viewport, shown.center() - QPoint(shown.width() * 3, 0));
  EXPECT_EQ(viewport->cursor().shape(), before);
  EXPECT_EQ(viewport->grab().toImage().pixelColor(corner), resting);

  QTextCursor caret(editor->body()->document());
  caret.setPosition(card);
  editor->body()->setTextCursor(caret);
  // Ctrl+Enter could also have broken the line; the text is kept to show that it did not.
  const QString text = editor->body()->toPlainText();
  QTest::keyClick(editor->body(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return desktop.opened.size() == 1; }));
  EXPECT_TRUE(desktop.opened.front().endsWith(QStringLiteral("/plan.pdf")));
  EXPECT_EQ(editor->body()->toPlainText(), text) << "the key opened the file and changed nothing";
}

TEST_F(AttachmentsTest, ExportedMarkdownLinksFilesThatExistBesideIt) {
  // The space and the brackets in the name matter: left as they are in a Markdown link, the ")"
  // would end its target too early.
  insertThroughMenu(QStringLiteral("image"), {picture(QStringLiteral("my photo (1).png"))});
  insertThroughMenu(QStringLiteral("file"), {file(QStringLiteral("plan.pdf"), 4096)});
  connectNoteExport(*editor, *session, desktop.files());
  // Given without a suffix; the export adds ".md" itself, as the path read below shows.
  desktop.saveTo = files.filePath(QStringLiteral("out/Trip"));
  QDir(files.path()).mkpath(QStringLiteral("out"));
  editor->runMenuAction(QStringLiteral("export"));
  ASSERT_TRUE(waitUntil([&] { return toasts().contains(QStringLiteral("The note was saved as Markdown.")); }));
  EXPECT_EQ(desktop.saveTitles.back(), QStringLiteral("Export to Markdown"));

  QFile markdown(files.filePath(QStringLiteral("out/Trip.md")));
  ASSERT_TRUE(markdown.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(markdown.readAll());
  // Captures a link target up to the first ")". A bracket left unencoded in the name would cut it
  // short, and the path made from it would not exist.
  static const QRegularExpression kLink(QStringLiteral("\\]\\((attachments/[^)]*)\\)"));
  QStringList links;
  for (const QRegularExpressionMatch& match : kLink.globalMatch(text)) {
    links.append(match.captured(1));
  }
  ASSERT_EQ(links.size(), 2) << text.toStdString();
  for (const QString& link : links) {
    // Links are percent-encoded, the files beside the note are not, so the name is decoded before
    // it is looked up.
    const QString path = files.filePath(QStringLiteral("out/") + QUrl::fromPercentEncoding(link.toUtf8()));
    EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
  }
  EXPECT_EQ(QFileInfo(files.filePath(QStringLiteral("out/attachments/plan.pdf"))).size(), 4096);
}

// The pictures pdfimages finds in a PDF: its list has two heading lines, then one line per picture.
int picturesIn(const QString& pdf) {
  QProcess process;
  process.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
  // -1 for a tool that is missing, fails or takes over 30 seconds, so that it can never pass for a
  // PDF without pictures, which gives 0.
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return -1;
  // Trimming removes the last line break. One picture makes three lines with two breaks between
  // them, and 2 - 1 = 1; the headings alone have one break and give 0.
  return static_cast<int>(QString::fromUtf8(process.readAllStandardOutput()).trimmed().count(u'\n')) - 1;
}

TEST_F(AttachmentsTest, TheNoteMenuExportsAPdfAndPrintsWithThePicturesOfTheNote) {
  insertThroughMenu(QStringLiteral("image"), {picture(QStringLiteral("beach.png"), {320, 200})});
  // Captured by reference below together with printedTo, so a change made later in the test
  // decides the answer of the next print dialog.
  bool printerChosen = true;
  QString printedTo = files.filePath(QStringLiteral("printed.pdf"));
  // Stands in for the print dialog: it turns the printer into a PDF file, so the printed pages can
  // be examined like the export. The return value says whether the user confirmed.
  connectNoteExport(*editor, *session, desktop.files(), [&](QWidget*, QPrinter& printer) -> QCoro::Task<bool> {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printedTo);
    co_return printerChosen;
  });

  QTest::mouseClick(editor->findChild<QWidget*>(QStringLiteral("note-menu-button")), Qt::LeftButton);
  NoteMenu* menu = editor->header()->openMenu();
  ASSERT_NE(menu, nullptr);
  QStringList labels;
  for (const NoteMenuEntry& entry : menu->entries())
    labels << entry.label;
  EXPECT_TRUE(labels.contains(QStringLiteral("Export as PDF…")) && labels.contains(QStringLiteral("Print…")))
      << labels.join(u'|').toStdString();
  menu->close();
  desktop.saveTo = files.filePath(QStringLiteral("Trip"));
  editor->runMenuAction(QStringLiteral("pdf"));
  ASSERT_TRUE(waitUntil([&] { return toasts().contains(QStringLiteral("The note was saved as PDF.")); }));
  EXPECT_EQ(desktop.saveTitles.back(), QStringLiteral("Export as PDF"));
  EXPECT_EQ(picturesIn(files.filePath(QStringLiteral("Trip.pdf"))), 1);

  printerChosen = false;
  editor->runMenuAction(QStringLiteral("print"));
  // A condition that is never met: this only keeps events running for 200 ms, so that a print
  // wrongly started would have time to leave its file.
  waitUntil([] { return false; }, 200);
  EXPECT_FALSE(QFile::exists(printedTo)) << "a cancelled print dialog prints nothing";
  printerChosen = true;
  editor->runMenuAction(QStringLiteral("print"));
  // A file that does not exist yet has size 0, so this waits for it to appear as well as to be
  // filled.
  ASSERT_TRUE(waitUntil([&] { return QFileInfo(printedTo).size() > 0; }, 5000));
  EXPECT_EQ(picturesIn(printedTo), 1);
}

} // namespace
} // namespace velmo::testing
