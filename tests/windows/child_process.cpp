/*
 * Starts the running test program again as a child process, collects what it writes to standard
 * output and returns that with its exit code. The role travels in an environment variable, which
 * the child reads back through childRole to decide what to do.
 */
#include "windows/child_process.h"

#include <vector>
#include <windows.h>

namespace velmo::test {
namespace {

constexpr wchar_t kRoleVariable[] = L"VELMO_CHILD";

// Owns one handle and closes it once, hence no copying. Null and INVALID_HANDLE_VALUE mean there
// is nothing to close.
class Handle {
public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() {
    if (handle_ && handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
    }
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }

private:
  HANDLE handle_;
};

std::wstring ownPath() {
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  return std::wstring(path.data(), length);
}

} // namespace

std::optional<ChildResult> runChild(const std::wstring& role, const std::wstring& arguments) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle readEnd;
  Handle writeEnd;
  // Both ends are created inheritable; the read end is then withheld, as the child needs only the
  // write end.
  if (!CreatePipe(readEnd.out(), writeEnd.out(), &inheritable, 0) ||
      !SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0)) {
    return std::nullopt;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd.get();
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  // CreateProcessW may modify this buffer, so it must be writable. Arguments are appended as
  // given, and the caller quotes them.
  std::wstring commandLine = L"\"" + ownPath() + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  // The child inherits this environment, so the variable is set just for the start and removed
  // straight after.
  SetEnvironmentVariableW(kRoleVariable, role.c_str());
  const BOOL started =
      CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableW(kRoleVariable, nullptr);
  if (!started) {
    return std::nullopt;
  }
  const Handle processHandle(process.hProcess);
  const Handle threadHandle(process.hThread);
  // While the parent holds a write end, the read loop would never see the end of the pipe.
  // Clearing the handle prevents a second close.
  CloseHandle(*writeEnd.out());
  *writeEnd.out() = nullptr;

  ChildResult result;
  char buffer[4096];
  DWORD read = 0;
  // Reading comes before waiting, since a child blocked on a full pipe would never exit.
  while (ReadFile(readEnd.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
    result.output.append(buffer, read);
  }
  WaitForSingleObject(processHandle.get(), INFINITE);
  GetExitCodeProcess(processHandle.get(), &result.exitCode);
  return result;
}

std::optional<std::wstring> childRole() {
  wchar_t role[256];
  const DWORD length = GetEnvironmentVariableW(kRoleVariable, role, 256);
  // For a value that does not fit, the call returns the size it needs, so 256 or more means
  // nothing usable was copied.
  if (length == 0 || length >= 256) {
    return std::nullopt;
  }
  return std::wstring(role, length);
}

} // namespace velmo::test
