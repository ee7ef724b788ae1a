/*
 * Runs the service program as a child process and reads what it prints through pipes.
 * ServiceProcess keeps one child alive for a test: the constructor waits for the line that tells
 * the port, and stop() ends and reaps the child. startAndStop() instead follows one run to its end
 * and gathers both output streams. Both go through spawn(), whose closing of the write ends lets a
 * reader see the end of a stream, and through waitForExit(), which must be called once per child.
 */
#include "service_process.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace velmo::service::testkit {
namespace {

// Bounds the wait for the start line; startAndStop() grants the same span once more before it
// turns to SIGKILL, so up to about 40 seconds after the start.
constexpr auto kStartWait = std::chrono::seconds(20);

std::filesystem::path makeDataFolder() {
  // mkdtemp overwrites the X's in place, so after the call the string holds the name of the folder
  // it made.
  std::string tmpl = (std::filesystem::temp_directory_path() / "velmo-service-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

struct Pipe {
  int read = -1;
  int write = -1;
};

Pipe makePipe() {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  return {fds[0], fds[1]};
}

// Starts the service with its standard output (and, when given, its standard error) on the write ends of the pipes;
// the parent keeps only their read ends.
int spawn(const std::filesystem::path& dataDir, const std::vector<std::string>& extraArgs, Pipe out,
          std::optional<Pipe> err) {
  std::vector<std::string> args = {VELMO_SERVICE_BIN, "--listen", "127.0.0.1:0", "--data", dataDir.string()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  const int pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(out.write, STDOUT_FILENO);
    if (err) ::dup2(err->write, STDERR_FILENO);
    // The copies made by dup2 stay open. Closing the originals leaves the service without a read
    // end of its own pipe, which would otherwise keep the pipe open after the parent has gone.
    for (const Pipe& p : err ? std::vector<Pipe>{out, *err} : std::vector<Pipe>{out}) {
      ::close(p.read);
      ::close(p.write);
    }
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    // execv needs the closing null pointer and returns only on failure. The child then ends with
    // 127 through _exit, which runs none of the exit handlers and flushes none of the buffers
    // copied from the parent.
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out.write);
  // A write end left open in the parent would keep read() from ever reporting the end of the
  // stream.
  if (err) ::close(err->write);
  return pid;
}

int waitForExit(int pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) std::cerr << "velmo-notes-service ended by signal " << WTERMSIG(status) << '\n';
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Zero or negative once the deadline is reached; callers test for that before they hand the value
// to poll, where a negative time would mean waiting for ever.
std::chrono::milliseconds leftUntil(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
}

bool saysItListens(const std::string& output) {
  return output.rfind("listening on http://127.0.0.1:", 0) == 0 && output.find('\n') != std::string::npos;
}

} // namespace

ServiceProcess::ServiceProcess(const std::vector<std::string>& extraArgs) : dataDir_(makeDataFolder()) {
  const Pipe out = makePipe();
  pid_ = spawn(dataDir_, extraArgs, out, std::nullopt);
  stdoutFd_ = out.read;

  // First line: "listening on http://127.0.0.1:PORT".
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + kStartWait;
  while (line.find('\n') == std::string::npos) {
    const auto left = leftUntil(deadline);
    pollfd p{stdoutFd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) break;
    char buf[256];
    const auto n = ::read(stdoutFd_, buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, std::size_t(n));
  }
  const auto colon = line.rfind(':');
  if (!saysItListens(line) || colon == std::string::npos) {
    // The destructor does not run when a constructor throws, so the child has to be ended and
    // reaped here.
    stop();
    throw std::runtime_error("service did not start: '" + line + "'");
  }
  port_ = static_cast<unsigned short>(std::stoi(line.substr(colon + 1)));
}

ServiceProcess::~ServiceProcess() {
  // The service must have ended before its data folder is removed. The error_code overload keeps a
  // failed removal from throwing out of the destructor.
  stop();
  std::error_code ec;
  std::filesystem::remove_all(dataDir_, ec);
}

std::string ServiceProcess::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

int ServiceProcess::stop() {
  // Resetting pid_ makes a second call return the stored status. A child that has already ended
  // keeps its pid until it is reaped, so the signal cannot reach another process.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    exitStatus_ = waitForExit(pid_);
    pid_ = -1;
  }
  if (stdoutFd_ >= 0) {
    ::close(stdoutFd_);
    stdoutFd_ = -1;
  }
  return exitStatus_;
}

ServiceRun startAndStop(const std::vector<std::string>& extraArgs) {
  const auto dataDir = makeDataFolder();
  const Pipe out = makePipe();
  const Pipe err = makePipe();
  const int pid = spawn(dataDir, extraArgs, out, err);

  ServiceRun run;
  // Entry i of fds feeds entry i of sinks. A closed stream gets fd -1, which poll ignores.
  std::array<pollfd, 2> fds = {pollfd{out.read, POLLIN, 0}, pollfd{err.read, POLLIN, 0}};
  std::array<std::string*, 2> sinks = {&run.output, &run.errors};
  const auto deadline = std::chrono::steady_clock::now() + kStartWait;
  bool stopped = false;
  bool killed = false;
  // Both streams are read to their end: they close when the process ends.
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    // Asks for the stop once, either because the service has started or because its time to start
    // is over; started records which.
    if (!stopped && (saysItListens(run.output) || leftUntil(deadline).count() <= 0)) {
      run.started = saysItListens(run.output);
      ::kill(pid, SIGTERM);
      stopped = true;
    }
    if (stopped && !killed && leftUntil(deadline + kStartWait).count() <= 0) {
      ::kill(pid, SIGKILL); // it did not stop when asked
      killed = true;
    }
    if (::poll(fds.data(), fds.size(), stopped ? 1000 : 100) < 0) break;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // A closed pipe with nothing left to read may report POLLHUP without POLLIN; it still has to
      // be read to get the 0 that closes it here.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      const auto n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, std::size_t(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  run.exitStatus = waitForExit(pid);
  std::error_code ec;
  std::filesystem::remove_all(dataDir, ec);
  return run;
}

} // namespace velmo::service::testkit
