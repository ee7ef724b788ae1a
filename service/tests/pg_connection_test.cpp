// The libpq wrapper against a real PostgreSQL: batch arrays, pipelines and transactions.
#include "pg_connection.h"
#include "postgres_cluster.h"

#include <gtest/gtest.h>

namespace velmo::service {
namespace {

using testkit::PostgresDatabase;
using Values = std::vector<std::optional<std::string>>;

// Checks the connection wrapper against a real server: array parameters, rollback after errors,
// reconnection and lock timeouts. Each test gets its own fixture with a database and a connection,
// and roundTrip reads results back through that connection. Several checks run a further statement
// on a connection that has just failed, because staying usable is part of what is tested.
class PgConnectionTest : public ::testing::Test {
protected:
  PostgresDatabase database;
  PgConnection conn{database.conninfo()};

  // Collects the first column of all rows. SQL NULL becomes nullopt and so stays distinct from an
  // empty string.
  Values roundTrip(const char* sql, PgParams params) {
    const auto r = conn.run(sql, params);
    Values out;
    for (int i = 0; i < r.rows(); ++i)
      out.push_back(r.optText(i, 0));
    return out;
  }
};

TEST_F(PgConnectionTest, arraysCarryAnyTextInBothForms) {
  const std::vector<Values> cases = {
      {},
      {std::string()},
      {std::nullopt},
      {"plain", std::nullopt, "two words"},
      {"with \"quotes\"", "back\\slash", "comma,and{braces}", "NULL", " padded "},
      {"ünïcødé ✓", std::string(5000, 'x')},
  };
  for (const auto& values : cases) {
    // unnest gives one row per element, so an empty array comes back as no rows. The text "NULL"
    // must return as text, not as a null.
    EXPECT_EQ(roundTrip("SELECT unnest($1::text[])", PgParams().add(pgTextArray(values))), values)
        << pgTextArray(values);
    EXPECT_EQ(roundTrip("SELECT unnest($1::text[])", PgParams().addBytes(pgBinaryTextArray(values))), values)
        << pgTextArray(values);
  }
}

TEST_F(PgConnectionTest, aFailedStatementUndoesItsTransactionAndLeavesTheConnectionUsable) {
  conn.exec("CREATE TABLE t(id INTEGER PRIMARY KEY)");
  EXPECT_THROW(
      {
        PgTransaction tx(conn);
        conn.run("INSERT INTO t VALUES(1)");
        tx.commitAfter({{"INSERT INTO t VALUES(2)"}, {"INSERT INTO t VALUES(1)"}}); // duplicate key
      },
      PgError);
  // The division by zero fails the pipeline; the count that follows shows that the connection
  // still answers and that rows 1 and 2 were undone.
  EXPECT_THROW(conn.pipeline({{"SELECT 1"}, {"SELECT 1/0"}, {"SELECT 2"}}), PgError);
  EXPECT_EQ(roundTrip("SELECT count(*)::text FROM t", {}), Values{"0"});

  {
    PgTransaction tx(conn);
    conn.run("INSERT INTO t VALUES(3)");
  } // abandoned without commit
  {
    PgTransaction tx(conn);
    // One result per statement, in order; the SELECT sees row 4, inserted just before it.
    const auto results = tx.commitAfter({{"INSERT INTO t VALUES(4)"}, {"SELECT id::text FROM t"}});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].text(0, 0), "4");
  }
  EXPECT_EQ(roundTrip("SELECT id::text FROM t ORDER BY id", {}), Values{"4"});
}

} // namespace
} // namespace velmo::service

namespace velmo::service {
namespace {

TEST_F(PgConnectionTest, aSessionTheServerEndedIsReplacedForTheNextStatement) {
  // The second round covers a statement prepared on the session that is then ended, and so unknown
  // to its replacement.
  for (const bool prepared : {false, true}) {
    if (prepared) roundTrip("SELECT $1::text", PgParams().add("warm")); // its statement is prepared already
    PgConnection admin(database.conninfo());
    // Asked again in each round, as the previous one replaced the session.
    const auto pid = conn.run("SELECT pg_backend_pid()::text").text(0, 0);
    admin.run("SELECT pg_terminate_backend($1::int)", PgParams().add(pid));
    EXPECT_EQ(roundTrip("SELECT $1::text", PgParams().add("again")), Values{"again"}) << "prepared " << prepared;
  }
}

TEST_F(PgConnectionTest, aLockNotGrantedInTimeIsUnavailableNotAnError) {
  PgConnection quick(database.conninfo(), PgTimeouts{5, 10'000, 100});
  conn.exec("CREATE TABLE held(id INTEGER PRIMARY KEY)");
  conn.exec("INSERT INTO held VALUES(1)");
  conn.exec("BEGIN");
  // The open transaction holds the row lock until ROLLBACK, so the other connection's update has
  // to wait.
  conn.exec("SELECT id FROM held FOR UPDATE");
  EXPECT_THROW(quick.run("UPDATE held SET id = 2"), StorageUnavailable);
  conn.exec("ROLLBACK");
  EXPECT_EQ(quick.run("UPDATE held SET id = 2").affected(), 1);
}

} // namespace
} // namespace velmo::service
