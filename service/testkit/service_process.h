#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmo::service::testkit {

// Runs velmo-notes-service on 127.0.0.1 port 0 with a fresh temporary data folder and learns its port
// from the first line it prints. Stops it (SIGTERM) and removes the folder when destroyed.
class ServiceProcess {
public:
  explicit ServiceProcess(const std::vector<std::string>& extraArgs = {});
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  unsigned short port() const { return port_; }
  std::string baseUrl() const;
  int pid() const { return pid_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }
  // Sends SIGTERM and waits; the exit status (or -1 when it did not end normally).
  int stop();

private:
  std::filesystem::path dataDir_;
  int pid_ = -1;
  int stdoutFd_ = -1;
  unsigned short port_ = 0;
  int exitStatus_ = -1;
};

// Everything one run of the service printed, and how it ended.
struct ServiceRun {
  bool started = false; // it printed its "listening on" line
  int exitStatus = -1;  // -1 when it did not end normally
  std::string output;
  std::string errors;
};

// Runs the service (on 127.0.0.1 port 0 with a fresh data folder, then `extraArgs`) until it ends by itself, or,
// once it has started, stops it with SIGTERM: what it says at start-up and whether it agrees to start at all.
ServiceRun startAndStop(const std::vector<std::string>& extraArgs);

} // namespace velmo::service::testkit
