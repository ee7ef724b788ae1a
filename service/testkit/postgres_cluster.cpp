/*
 * Gives tests a PostgreSQL server and throwaway databases on it. The first use of the cluster
 * either adopts the server named by the environment or starts one through a shell script, then
 * reads the connection string from the state folder. Each database object creates its own database
 * over a short administrative connection and drops it in its destructor.
 */
#include "postgres_cluster.h"

#include "codec.h"
#include "pg_connection.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velmo::service::testkit {
namespace {

// Runs the cluster script and waits for it; its output goes to this process's standard error.
void runClusterScript(std::vector<std::string> args) {
  args.insert(args.begin(), {"/bin/bash", VELMO_PG_CLUSTER_SCRIPT});
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    // These pointers lead into the strings of args, which must stay unchanged until execv. The
    // array ends with a null pointer, as execv requires.
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A failed execv also ends up here, because the child then exits with 127. After the insertion
  // above, args[2] is the verb, such as "start".
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the PostgreSQL test server script failed: " + args[2]);
}

std::string readConninfo(const std::filesystem::path& state) {
  std::ifstream file(state / "conninfo");
  std::string line;
  if (!std::getline(file, line) || line.empty())
    throw std::runtime_error("no PostgreSQL test server described in " + state.string());
  return line;
}

} // namespace

PostgresCluster& PostgresCluster::instance() {
  static PostgresCluster cluster;
  return cluster;
}

PostgresCluster::PostgresCluster() {
  // An empty variable counts as unset, so a server is started then.
  if (const char* shared = std::getenv("VELMO_TEST_POSTGRES"); shared && *shared) {
    state_ = shared;
  } else {
    // mkdtemp replaces the six X characters in place, so tmpl holds the real folder name
    // afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / "velmo-pg-state-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    state_ = tmpl;
    ownServer_ = true;
    runClusterScript({"start", state_.string(), std::to_string(::getpid())});
  }
  conninfo_ = readConninfo(state_);
}

PostgresCluster::~PostgresCluster() {
  // A shared server and its state folder belong to whoever started them and are left alone.
  if (!ownServer_) return;
  try {
    runClusterScript({"stop", state_.string()});
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n'; // the watchdog still stops the server once this process is gone
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(state_, ec);
}

int PostgresCluster::serverPid() const {
  std::string folder;
  std::getline(std::ifstream(state_ / "cluster"), folder);
  std::ifstream pidFile(std::filesystem::path(folder) / "data" / "postmaster.pid");
  // Stays -1 when the pid file cannot be opened. PostgreSQL writes the server's process id on the
  // first line of that file.
  int pid = -1;
  pidFile >> pid;
  return pid;
}

PostgresDatabase::PostgresDatabase() : name_("velmo_test_" + codec::base64UrlEncode(codec::randomBytes(9))) {
  // Lower case letters and digits only: a database name cannot be a bound parameter.
  for (char& c : name_)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  for (char& c : name_)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  // CREATE DATABASE has to be sent from a session in an existing database, hence "postgres".
  PgConnection admin(PostgresCluster::instance().conninfo() + " dbname=postgres");
  admin.exec(("CREATE DATABASE " + name_).c_str());
}

PostgresDatabase::~PostgresDatabase() {
  try {
    PgConnection admin(PostgresCluster::instance().conninfo() + " dbname=postgres");
    // FORCE ends sessions still open on the database, which would otherwise make the drop fail.
    admin.exec(("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").c_str());
  } catch (const std::exception& e) {
    std::cerr << "cannot drop test database " << name_ << ": " << e.what() << '\n';
  }
}

std::string PostgresDatabase::conninfo() const {
  return PostgresCluster::instance().conninfo() + " dbname=" + name_;
}

} // namespace velmo::service::testkit
