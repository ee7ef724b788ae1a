#include "service_process.h"

#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace velmo::service::testkit {

ServiceProcess::ServiceProcess(const std::vector<std::string>& extraArgs) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "velmo-service-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  dataDir_ = tmpl;

  std::vector<std::string> args = {VELMO_SERVICE_BIN, "--listen", "127.0.0.1:0", "--data", dataDir_.string()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  stdoutFd_ = fds[0];

  // First line: "listening on http://127.0.0.1:PORT".
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (line.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{stdoutFd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) break;
    char buf[256];
    const auto n = ::read(stdoutFd_, buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, std::size_t(n));
  }
  const auto colon = line.rfind(':');
  if (line.rfind("listening on http://127.0.0.1:", 0) != 0 || colon == std::string::npos) {
    stop();
    throw std::runtime_error("service did not start: '" + line + "'");
  }
  port_ = static_cast<unsigned short>(std::stoi(line.substr(colon + 1)));
}

ServiceProcess::~ServiceProcess() {
  stop();
  std::error_code ec;
  std::filesystem::remove_all(dataDir_, ec);
}

std::string ServiceProcess::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

int ServiceProcess::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
  }
  if (stdoutFd_ >= 0) {
    ::close(stdoutFd_);
    stdoutFd_ = -1;
  }
  return exitStatus_;
}

} // namespace velmo::service::testkit
