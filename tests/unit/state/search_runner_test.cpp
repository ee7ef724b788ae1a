#include "core/state/search_runner.h"
#include "core/store/local_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace velmo {
namespace {

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "search_runner_test";
  static char* argv[] = {name, nullptr};
  static auto* instance = new QCoreApplication(argc, argv);
  return *instance;
}

class SearchRunnerTest : public testing::Test {
protected:
  void SetUp() override {
    app();
    store = LocalStore::open(dir.filePath("notes.db"));
    auto tx = store->transaction();
    for (int i = 0; i < 5000; ++i) {
      Note note = Note::create();
      note.title = i == 0 ? QStringLiteral("Rare kingfisher") : QStringLiteral("Everyday note %1").arg(i);
      store->saveNote(note);
    }
    tx.commit();
    runner = std::make_unique<SearchRunner>(store->filePath());
    QObject::connect(runner.get(), &SearchRunner::finished, [this](const QString& query, const SearchResult& found) {
      delivered.append({query, found.notes.size()});
    });
  }

  QTemporaryDir dir;
  std::unique_ptr<LocalStore> store;
  std::unique_ptr<SearchRunner> runner;
  QList<std::pair<QString, qsizetype>> delivered;
};

TEST_F(SearchRunnerTest, EachKeystrokeReplacesTheQueryInFlightAndOnlyTheLastResultArrives) {
  // A query over every note, then the keystrokes that narrow it, faster than any of them finishes.
  for (const QString& query :
       {QStringLiteral("e"), QStringLiteral("ev"), QStringLiteral("note"), QStringLiteral("r"), QStringLiteral("rare")})
    runner->start(query);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !delivered.isEmpty(); }, 10000));
  QTest::qWait(200); // anything still on its way would arrive now
  ASSERT_EQ(delivered.size(), 1);
  EXPECT_EQ(delivered[0], std::make_pair(QStringLiteral("rare"), qsizetype(1)));
}

TEST_F(SearchRunnerTest, AnOlderResultNeverReplacesANewerOne) {
  runner->start(QStringLiteral("everyday"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.size() == 1; }, 10000));
  EXPECT_EQ(delivered[0].second, NoteSearch::kMaxResults);

  // The worker finishes the first and sends its result while the interface thread is busy; by the time that
  // result is handed over the second query has been asked for, so it is dropped.
  runner->start(QStringLiteral("every"));
  QThread::msleep(300);
  runner->start(QStringLiteral("kingfisher"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.size() == 2; }, 10000));
  QTest::qWait(200);
  ASSERT_EQ(delivered.size(), 2);
  EXPECT_EQ(delivered[1], std::make_pair(QStringLiteral("kingfisher"), qsizetype(1)));
}

TEST_F(SearchRunnerTest, EndsWhileAQueryRuns) {
  runner->start(QStringLiteral("e"));
  runner.reset();
  QCoreApplication::processEvents();
  EXPECT_TRUE(delivered.isEmpty());
}

} // namespace
} // namespace velmo
