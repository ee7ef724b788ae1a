// Two devices edit the same notes for a while through a proxy that drops, resets, truncates, delays and refuses
// (503) at random. Afterwards, with the network healed, both devices and the service must hold the same items, and
// every edit either device ever saved must survive in the note it was made in or in a conflict copy of it.
// VELMO_FLAKY_SECONDS sets how long the devices edit (6 by default), VELMO_SEED the proxy's and editors' seed.

#include "integration/sync/sync_fixture.h"
#include "reliability/fault_proxy.h"
#include "reliability/trial_oracle.h"

#include <QRegularExpression>
#include <QTimer>
#include <random>
#include <set>

namespace velmo::test {
namespace {

// Appends a fresh word to a random note of its device now and then (a little slower than the sync debounce, so
// that runs go out between edits); every word it saved is kept in `saved`.
class WordAppender {
public:
  WordAppender(SyncDevice& device, QString prefix, quint32 seed, std::set<QString>& saved)
      : device_(device), prefix_(std::move(prefix)), random_(seed), saved_(saved) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { step(); });
  }
  void start() { timer_.start(std::chrono::milliseconds(std::uniform_int_distribution<int>(110, 250)(random_))); }
  void stop() { timer_.stop(); }

private:
  void step() {
    const QList<Note> notes = device_.store->notes();
    if (notes.isEmpty()) return;
    Note note = notes.at(std::uniform_int_distribution<int>(0, int(notes.size()) - 1)(random_));
    const QString word = prefix_ + QString::number(++count_);
    setText(note, note.plainText() + QLatin1Char(' ') + word);
    device_.store->saveNote(note);
    saved_.insert(word);
    device_.engine->schedule();
  }

  SyncDevice& device_;
  QString prefix_;
  std::mt19937 random_;
  std::set<QString>& saved_;
  QTimer timer_;
  int count_ = 0;

public:
  static void setText(Note& note, const QString& text) {
    Json paragraph = Json::object();
    paragraph["type"] = "paragraph";
    paragraph["data"] = Json{{"delta", Json::array({Json{{"insert", text.toStdString()}}})}};
    note.doc = Json::object();
    note.doc["document"] = Json{{"type", "page"}, {"children", Json::array({paragraph})}};
  }
};

class FlakyNetworkTest : public SyncTest {
protected:
  static QString dbFile(const SyncDevice& d) { return QDir(d.dir.path()).filePath(QStringLiteral("notes.db")); }
};

TEST_F(FlakyNetworkTest, TwoDevicesEditingThroughABadNetworkEndInAgreementAndLoseNoEdit) {
  bool ok = false;
  const int seconds = qEnvironmentVariableIntValue("VELMO_FLAKY_SECONDS", &ok);
  const uint seedValue = qEnvironmentVariable("VELMO_SEED").toUInt(&ok);
  const quint32 seed = ok ? seedValue : std::random_device()();
  SCOPED_TRACE(QStringLiteral("VELMO_SEED=%1").arg(seed).toStdString());

  FaultProxy network(service_->port(), seed);
  network.setFaults(false);
  auto a = deviceAt(network.baseUrl(), QStringLiteral("Desk"));
  auto b = deviceAt(network.baseUrl(), QStringLiteral("Laptop"));
  std::set<QString> saved;
  for (int i = 0; i < 4; ++i) {
    Note note = Note::create();
    note.title = QStringLiteral("shared %1").arg(i);
    WordAppender::setText(note, QStringLiteral("start"));
    a->store->saveNote(note);
  }
  a->sync();
  b->sync();
  ASSERT_EQ(b->store->notes().size(), 4);

  network.setFaults(true);
  a->engine->start();
  b->engine->start();
  WordAppender editA(*a, QStringLiteral("a"), seed + 1, saved);
  WordAppender editB(*b, QStringLiteral("b"), seed + 2, saved);
  editA.start();
  editB.start();
  spinFor(std::chrono::seconds(seconds > 0 ? seconds : 6));
  editA.stop();
  editB.stop();

  // Healed: a few rounds bring everything together.
  network.setFaults(false);
  for (int round = 0; round < 10; ++round) {
    spinUntil([&] { return !a->engine->syncing() && !b->engine->syncing(); }, std::chrono::seconds(30));
    a->sync();
    b->sync();
    if (a->store->dirtyItems(1).isEmpty() && b->store->dirtyItems(1).isEmpty() && a->since() == b->since()) break;
  }
  a->sync();
  std::cout << "requests: " << network.requests() << ", faults injected: " << network.injected()
            << ", words saved: " << saved.size() << ", notes at the end: " << a->store->notes().size() << '\n';
  EXPECT_GT(network.injected(), 0);

  const auto service = readService(a->api(), *vault_);
  for (SyncDevice* d : {a.get(), b.get()}) {
    const QStringList faults = checkConverged(DeviceSnapshot::read(dbFile(*d)), service);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
  }
  std::set<QString> survived;
  static const QRegularExpression kSpace(QStringLiteral("\\s+"));
  for (const auto& [id, item] : service) {
    if (!item.json) continue;
    for (const QString& word : Note::fromJson(id, *item.json).plainText().split(kSpace, Qt::SkipEmptyParts))
      survived.insert(word);
  }
  QStringList lost;
  for (const QString& word : saved)
    if (!survived.count(word)) lost << word;
  EXPECT_TRUE(lost.isEmpty()) << "edits lost: " << lost.join(QLatin1Char(' ')).toStdString();
}

} // namespace
} // namespace velmo::test
