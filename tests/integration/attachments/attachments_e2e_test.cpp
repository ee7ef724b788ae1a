// Attachments between two devices of one account through the real service: what one device inserts reaches the
// other sealed and shows there after download; a blob altered on the way shows the error frame, never a picture.

#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/sync/sync_engine.h"
#include "core/theme/velmo_theme.h"
#include "core/ui/note_menu.h"
#include "core/ui/v_toast.h"
#include "features/editor/attachments/attachment_views.h"
#include "features/editor/body/block_editor.h"
#include "features/editor/body/editor_format_bar.h"
#include "features/editor/qtext/block_format.h"
#include "features/editor/screen/note_editor.h"
#include "gui/editor/attachment_test_desktop.h"
#include "integration/support/screen_test.h"
#include "integration/support/service_proxy.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

namespace velmo::test {
namespace {

using velmo::testing::TestDesktop;
using PictureState = AttachmentViews::PictureState;

const QString kPassword = QStringLiteral("Wine cellar road 42");
// The first test uploads a file of this size and expects its sealed body to be exactly 40 bytes
// longer: 3145728 becomes 3145768.
constexpr qint64 kThreeMegabytes = 3 * 1024 * 1024;

// A file that cannot be opened yields an empty array, so callers notice it only through a failing
// comparison.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One device's note screen with test dialogs.
struct Screen {
  // The copies directory is set before the file functions are taken from the desktop, and the
  // services are replaced before the editor is shown and handles its first events. The session is
  // used by reference and must outlive the screen.
  Screen(NotesSession& session, const QString& noteId, const QString& copiesDir) {
    desktop.copiesDir = copiesDir;
    editor = std::make_unique<NoteEditor>(noteId, session, nav);
    AttachmentServices services = AttachmentServices::forSession(session);
    services.desktop = desktop.files();
    editor->setAttachmentServices(services);
    editor->resize(1200, 900);
    editor->show();
    QCoreApplication::processEvents();
  }
  // The editor goes first and its leftover events run while the nav and the desktop it was given
  // still exist.
  ~Screen() {
    editor.reset();
    QCoreApplication::processEvents();
  }

  // Returns once the document has more blocks than before the menu choice, so a following insert
  // or blocks() call already sees the new one.
  void insert(const QString& entry, const QString& path) {
    desktop.chosen = {path};
    const int before = editor->body()->document()->blockCount();
    editor->formatBar()->openInsertMenu()->choose(entry);
    ASSERT_TRUE(spinUntil([&] { return editor->body()->document()->blockCount() > before; }));
  }
  std::vector<Block> blocks() const { return editor->body()->content().root.children; }
  // An empty result compares unequal to every state, so a spinUntil on a state simply keeps
  // waiting while there is none.
  std::optional<PictureState> picture(const QString& url) const { return editor->attachments()->pictureState(url); }
  // Start position of the first block of that type in document order, or -1 when there is none.
  int positionOf(BlockType type) const {
    for (QTextBlock block = editor->body()->document()->begin(); block.isValid(); block = block.next()) {
      if (blockType(block) == type) return block.position();
    }
    return -1;
  }
  // Repaints at once so that the button is looked up in an up-to-date view. The box is in document
  // coordinates and the mouse event needs viewport ones: a centre at y 1000 with the bar at 300 is
  // clicked at 700.
  void click(int position, AttachmentViews::Button button) {
    editor->body()->viewport()->repaint();
    const std::optional<QRectF> box = editor->attachments()->buttonRect(position, button);
    ASSERT_TRUE(box.has_value());
    const QPoint offset(editor->body()->horizontalScrollBar()->value(), editor->body()->verticalScrollBar()->value());
    QTest::mouseClick(editor->body()->viewport(), Qt::LeftButton, {}, box->center().toPoint() - offset);
  }
  bool toasted(const QString& message) const {
    for (const VToast* toast : editor->findChildren<VToast*>()) {
      if (toast->message() == message) return true;
    }
    return false;
  }

  // The editor is declared after the nav and the desktop it refers to, so it would also be
  // destroyed before them by default.
  NotesNav nav;
  TestDesktop desktop;
  std::unique_ptr<NoteEditor> editor;
};

// Both devices reach the service through the same proxy, which lets a test read what one device
// uploaded and replace what the other downloads.
class AttachmentsE2eTest : public ScreenTest {
protected:
  void SetUp() override {
    proxy = std::make_unique<ServiceProxy>(service().port());
    user = freshUser();
    first = std::make_unique<SessionDevice>(proxy->baseUrl(), user);
    first->signIn();
    awaitTask((*first)->createVault(kPassword));
    note = (*first)->createNote();
  }

  // The second device of the account, unlocked and holding everything the first one synced.
  std::unique_ptr<SessionDevice> secondDevice() {
    // Needs the vault that SetUp created with the same password. The sync comes after the unlock,
    // and the note must then be there.
    auto second = std::make_unique<SessionDevice>(proxy->baseUrl(), user);
    second->signIn();
    awaitTask((*second)->unlockWithPassword(kPassword));
    awaitTask((*second)->sync().syncNow());
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE((*second)->note(note.id).has_value());
    return second;
  }

  // Saves the first device's edits and sends them with their blobs.
  void syncFirst(Screen& screen) {
    screen.editor->flush();
    awaitTask((*first)->sync().syncNow());
    // With no blob left pending, the uploads are done and the proxy's record of them can be read.
    ASSERT_TRUE((*first)->store().pendingBlobs().isEmpty());
  }

  QTemporaryDir files;
  // Declared before the device so that it is destroyed after it.
  std::unique_ptr<ServiceProxy> proxy;
  QString user;
  std::unique_ptr<SessionDevice> first;
  Note note;
};

TEST_F(AttachmentsE2eTest, PictureAndFileReachTheOtherDeviceSealedAndShowThere) {
  const QString photo = files.filePath(QStringLiteral("harbour.jpg"));
  velmo::testing::writePicture(photo, {1600, 900}, "JPG");
  const QString data = files.filePath(QStringLiteral("survey.pdf"));
  QByteArray bytes(kThreeMegabytes, '\0');
  // Gives 0, 131, 11 and so on, repeating only after 251 bytes, so the 64-byte sample looked for
  // in the uploads has no repeated value.
  for (qsizetype i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>((i * 131) % 251);
  {
    // The block closes the file, which writes out buffered data before the editor reads it.
    QFile out(data);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
  }
  QString pictureUrl;
  QString fileId;
  {
    Screen screen(first->session(), note.id, files.filePath(QStringLiteral("copies-a")));
    screen.insert(QStringLiteral("image"), photo);
    screen.insert(QStringLiteral("file"), data);
    // Blocks stand in insertion order: the picture at 0, the file at 1.
    pictureUrl = QString::fromStdString(screen.blocks()[0].data.value("url", std::string()));
    fileId = QString::fromStdString(screen.blocks()[1].data.value("blobId", std::string()));
    syncFirst(screen);
  }
  // Only sealed copies went over the wire.
  const auto puts = proxy->requestsTo("PUT", "/api/v1/blobs/");
  ASSERT_EQ(puts.size(), 2u);
  for (const ProxiedRequest& put : puts) {
    EXPECT_FALSE(put.body.contains(readAll(photo).left(64)));
    EXPECT_FALSE(put.body.contains(bytes.mid(4096, 64)));
  }
  // The order of the two uploads is not fixed, so either may be the file.
  EXPECT_TRUE(puts[0].body.size() == kThreeMegabytes + 40 || puts[1].body.size() == kThreeMegabytes + 40);

  auto second = secondDevice();
  Screen screen(second->session(), note.id, files.filePath(QStringLiteral("copies-b")));
  ASSERT_EQ(screen.blocks().size(), 3u);
  EXPECT_EQ(screen.blocks()[1].type, "attachment");
  ASSERT_TRUE(spinUntil([&] { return screen.picture(pictureUrl) == PictureState::loaded; }));
  const QTextBlock image = screen.editor->body()->document()->findBlock(screen.positionOf(BlockType::image));
  // Scaled to the given width with its proportions kept: 800 * 900 / 1600 = 450.
  EXPECT_EQ(screen.editor->attachments()->contentSize(image, 800), QSizeF(800, 450));

  // Set before the click so that the target is ready when the save button asks for it.
  screen.desktop.saveTo = files.filePath(QStringLiteral("survey copy.pdf"));
  screen.click(screen.positionOf(BlockType::attachment), AttachmentViews::Button::save);
  ASSERT_TRUE(spinUntil([&] { return screen.toasted(QStringLiteral("File saved.")); }));
  EXPECT_EQ(readAll(*screen.desktop.saveTo), bytes);
  EXPECT_EQ((*second)->attachmentInfo(fileId)->size, kThreeMegabytes);
}

TEST_F(AttachmentsE2eTest, AlteredPictureShowsTheErrorFrameNeverThePicture) {
  const QString photo = files.filePath(QStringLiteral("cellar.png"));
  velmo::testing::writePicture(photo, {320, 200});
  QString pictureUrl;
  {
    Screen screen(first->session(), note.id, files.filePath(QStringLiteral("copies-a")));
    screen.insert(QStringLiteral("image"), photo);
    pictureUrl = QString::fromStdString(screen.blocks()[0].data.value("url", std::string()));
    syncFirst(screen);
  }
  QByteArray altered = proxy->requestsTo("PUT", "/api/v1/blobs/").front().body;
  // Flips a single bit in the middle and leaves the length unchanged, so the size alone cannot
  // give the change away.
  altered[altered.size() / 2] = static_cast<char>(altered[altered.size() / 2] ^ 0x01);
  int served = 0;
  // In place before the second device exists, so even its first download gets the altered copy.
  // Requests answered with nullopt take their normal way to the service.
  proxy->setHook([&](const ProxiedRequest& request) -> std::optional<QByteArray> {
    if (request.method != "GET" || !request.target.startsWith("/api/v1/blobs/")) return std::nullopt;
    ++served;
    return ServiceProxy::response(200, altered, "application/octet-stream");
  });

  auto second = secondDevice();
  Screen screen(second->session(), note.id, files.filePath(QStringLiteral("copies-b")));
  ASSERT_TRUE(spinUntil([&] { return screen.picture(pictureUrl) == PictureState::failed; }));
  // One failed download is not repeated without a click on retry.
  EXPECT_EQ(served, 1);
  // The id is the url without its first ten characters.
  EXPECT_FALSE((*second)->attachmentInfo(pictureUrl.mid(10)).has_value()) << "nothing of the altered copy is kept";
  const QTextBlock image = screen.editor->body()->document()->findBlock(screen.positionOf(BlockType::image));
  // The intact 320 x 200 picture would be 500 high at this width, so the height tells the frame
  // from the picture.
  EXPECT_EQ(screen.editor->attachments()->contentSize(image, 800), QSizeF(800, AttachmentViews::kErrorHeight));

  // Retry asks again; while the copy stays altered the frame stays, once it is whole the picture shows.
  screen.click(screen.positionOf(BlockType::image), AttachmentViews::Button::retry);
  // The state is still failed from the first attempt, so only the second served request shows that
  // the retry really ran.
  ASSERT_TRUE(spinUntil([&] { return served == 2 && screen.picture(pictureUrl) == PictureState::failed; }));
  // Without the hook the download reaches the service, which still holds the blob as it was
  // uploaded.
  proxy->setHook({});
  screen.click(screen.positionOf(BlockType::image), AttachmentViews::Button::retry);
  ASSERT_TRUE(spinUntil([&] { return screen.picture(pictureUrl) == PictureState::loaded; }));
}

} // namespace
} // namespace velmo::test
