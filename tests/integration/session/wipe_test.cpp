// Every kind of wipe (signing out, being signed out by another device, another account signing in) leaves none of
// the account's text in any file of the data folder: not in the database, its write-ahead log or the search index,
// not in the attachment copies. The folder is scanned right after the wipe returns, with the store still open:
// exactly what a process killed at that moment leaves on disk. What lies outside the data folder (the scheduled
// reminders) is erased through the session's wipe hook.
#include "core/sync/sync_engine.h"
#include "integration/session/session_fixture.h"
#include "integration/support/test_account.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

using namespace std::chrono_literals;

namespace velmo::test {
namespace {

const QString kPassword = QStringLiteral("correct horse battery");

// Words that occur nowhere else, each starting with its own letters, so that neither the search index's prefix
// compression nor a neighbouring word hides one from the scan.
const QStringList kKnownTexts = {QStringLiteral("quokkatitle"), QStringLiteral("jacarandabody"),
                                 QStringLiteral("wombattask"), QStringLiteral("vicunatag"),
                                 QStringLiteral("yakattachment")};

Json paragraphDoc(const QString& text) {
  return Json::parse(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":")" +
                     text.toStdString() + R"("}]}}]}})");
}

// The files under `folder` that hold any of the texts, in any letter case.
QStringList filesHolding(const QString& folder, const QStringList& texts) {
  QStringList found;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (!file.open(QIODevice::ReadOnly)) {
      found << file.fileName() + QStringLiteral(" (unreadable)");
      continue;
    }
    const QByteArray contents = file.readAll().toLower();
    for (const QString& text : texts)
      if (contents.contains(text.toLower().toUtf8())) found << text + QStringLiteral(" in ") + file.fileName();
  }
  return found;
}

struct WipeCase {
  const char* name;
  // Ends the account on the device and returns once the device has wiped; `otherUser` is an unused user name.
  std::function<void(SessionDevice&, const QUrl& serviceUrl, const QString& user, const QString& otherUser)> wipe;
};

class WipeTest : public SessionTest, public testing::WithParamInterface<WipeCase> {};

TEST_P(WipeTest, LeavesNoneOfTheAccountsTextInTheDataFolder) {
  const QString user = freshUser();
  SessionDevice d(serviceUrl(), user);
  d.init();
  d.signIn();
  awaitTask(d->createVault(kPassword));

  Note note = d->createNote();
  note.title = QStringLiteral("Plan ") + kKnownTexts[0];
  note.doc = paragraphDoc(kKnownTexts[1]);
  note.tags = {kKnownTexts[3]};
  d->saveNote(note);
  d->createTask(QStringLiteral("Call ") + kKnownTexts[2]);
  QTemporaryDir source;
  const QString sourceFile = source.filePath(QStringLiteral("report.txt"));
  {
    QFile file(sourceFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("contents: ") + kKnownTexts[4].toUtf8());
  }
  const BlobInfo blob = awaitTask(d->addAttachment(sourceFile, QStringLiteral("report.txt")));
  // The copy an application was given to open the attachment with.
  const QString openCopies = QDir(d.dataDir()).filePath(QStringLiteral("open"));
  d->setOpenCopiesDir(openCopies);
  ASSERT_TRUE(QDir().mkpath(QDir(openCopies).filePath(blob.id)));
  {
    QFile copy(QDir(openCopies).filePath(blob.id + QStringLiteral("/report.txt")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(QByteArray("contents: ") + kKnownTexts[4].toUtf8());
  }
  awaitTask(d->sync().syncNow());
  ASSERT_TRUE(d->store().dirtyItems(10).isEmpty());
  // More writes after the first checkpoint, as days of use leave behind.
  for (int i = 0; i < 3; ++i) {
    note.title = QStringLiteral("Plan ") + kKnownTexts[0] + QStringLiteral(" v") + QString::number(i);
    d->saveNote(note);
  }
  // The scan finds each text while the account is signed in.
  for (const QString& text : kKnownTexts)
    ASSERT_FALSE(filesHolding(d.dataDir(), {text}).isEmpty()) << text.toStdString();
  ASSERT_TRUE(d->attachmentInfo(blob.id).has_value());

  // What the device keeps of the account outside the session (reminders name the tasks) goes with every wipe.
  int outsideErased = 0;
  d->setOnWipe([&outsideErased]() -> QCoro::Task<> {
    ++outsideErased;
    co_return;
  });
  GetParam().wipe(d, serviceUrl(), user, freshUser());
  if (HasFatalFailure()) return;
  EXPECT_EQ(outsideErased, 1);
  const QStringList left = filesHolding(d.dataDir(), kKnownTexts);
  EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(d->store().notes().isEmpty());
  EXPECT_FALSE(d->attachmentInfo(blob.id).has_value());
}

// Copies left by a run that ended without a wipe (a crash, a power cut) go at the next start.
TEST_F(SessionTest, StartRemovesOpenCopiesLeftBehind) {
  SessionDevice d(serviceUrl(), freshUser());
  const QString openCopies = QDir(d.dataDir()).filePath(QStringLiteral("open"));
  ASSERT_TRUE(QDir().mkpath(QDir(openCopies).filePath(QStringLiteral("blob"))));
  QFile copy(QDir(openCopies).filePath(QStringLiteral("blob/left.txt")));
  ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
  copy.close();
  d->setOpenCopiesDir(openCopies);
  d.init();
  EXPECT_EQ(d->status(), NotesStatus::signedOut);
  EXPECT_FALSE(copy.exists());
  EXPECT_TRUE(QDir(openCopies).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, WipeTest,
    testing::Values(WipeCase{"sign_out",
                             [](SessionDevice& d, const QUrl&, const QString&, const QString&) {
                               awaitTask(d->signOut());
                               ASSERT_EQ(d->status(), NotesStatus::signedOut);
                             }},
                    WipeCase{"removed_by_another_device",
                             [](SessionDevice& d, const QUrl& url, const QString& user, const QString&) {
                               const TestDevice other = signInDevice(url, user, QStringLiteral("other"));
                               awaitTask(other.api->removeDevice(QString::fromStdString(d.secrets().map["deviceId"])));
                               // The removal closes the live channel and the sync run that follows meets 401; otherwise
                               // the run of the next change does.
                               if (d->status() == NotesStatus::ready) d->createTask(QStringLiteral("after"));
                               ASSERT_TRUE(spinUntil([&] { return d->status() == NotesStatus::signedOut; }, 20s));
                               ASSERT_TRUE(d->endedRemotely());
                             }},
                    WipeCase{"another_account_signs_in",
                             [](SessionDevice& d, const QUrl&, const QString&, const QString& otherUser) {
                               // The secrets file was lost: the next start is signed out over the first account's
                               // store.
                               awaitTask(d->sync().stop());
                               d.secrets().map = SecretMap::object();
                               d.init();
                               ASSERT_EQ(d->status(), NotesStatus::signedOut);
                               d.browser().user = otherUser;
                               d.signIn();
                               ASSERT_EQ(d->status(), NotesStatus::createVault);
                             }}),
    [](const testing::TestParamInfo<WipeCase>& info) { return info.param.name; });

} // namespace
} // namespace velmo::test
