#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

namespace velmo {
namespace {

// The child's exit codes.
constexpr DWORD kAttached = 0;
constexpr DWORD kNotAttached = 3;
constexpr DWORD kAttachedWithoutStreams = 4;
const char* const kStreamLines[] = {" stdout printf", " stdout cout", " stderr fprintf", " stderr cerr"};

bool holds(const std::string& text, const std::string& marker, const char* line) {
  return text.find(marker + line) != std::string::npos;
}

class Handle {
public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  void close() {
    if (handle_ && handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
    }
    handle_ = nullptr;
  }

private:
  HANDLE handle_;
};

std::wstring childPath() {
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  std::wstring own(path.data(), length);
  return own.substr(0, own.find_last_of(L'\\') + 1) + L"win_console_child.exe";
}

struct ChildRun {
  DWORD exitCode = 0;
  std::string redirected; // what reached the pipe, when the output was redirected
};

// Starts the windowed child with `marker`, its standard output and error redirected to a pipe or left alone.
ChildRun runChild(const std::string& marker, bool redirect) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle readEnd;
  Handle writeEnd;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (redirect) {
    EXPECT_TRUE(CreatePipe(readEnd.out(), writeEnd.out(), &inheritable, 0));
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = writeEnd.get();
  }
  std::wstring commandLine = L"\"" + childPath() + L"\" " + std::wstring(marker.begin(), marker.end());
  PROCESS_INFORMATION process{};
  ChildRun run;
  // A windowed program gets no console of its parent; Wine would hand it one unless told not to.
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, redirect, DETACHED_PROCESS, nullptr, nullptr,
                      &startup, &process)) {
    ADD_FAILURE() << "the child did not start: " << GetLastError();
    return run;
  }
  const Handle processHandle(process.hProcess);
  const Handle threadHandle(process.hThread);
  writeEnd.close();
  if (redirect) {
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(readEnd.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
      run.redirected.append(buffer, read);
    }
  }
  WaitForSingleObject(processHandle.get(), INFINITE);
  GetExitCodeProcess(processHandle.get(), &run.exitCode);
  return run;
}

// The rows of this process's console screen that hold any text.
std::string consoleText() {
  const Handle console(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(console.get(), &info)) {
    ADD_FAILURE() << "no console screen to read";
    return {};
  }
  std::string text;
  std::vector<char> row(static_cast<std::size_t>(info.dwSize.X));
  for (SHORT y = 0; y < info.dwSize.Y; ++y) {
    DWORD read = 0;
    ReadConsoleOutputCharacterA(console.get(), row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
    std::string_view shown(row.data(), read);
    shown = shown.substr(0, shown.find_last_not_of(' ') + 1);
    if (!shown.empty()) {
      text.append(shown);
      text += '\n';
    }
  }
  return text;
}

// The windowed host writes to the console of the program that started it.
class WithAConsole : public testing::Test {
protected:
  // One console for the suite (opening one starts a console host process); each test writes its own marker.
  static void SetUpTestSuite() {
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << GetLastError();
  }
  static void TearDownTestSuite() { FreeConsole(); }
};

TEST_F(WithAConsole, aStartedProgramWritesToIt) {
  const ChildRun run = runChild("velmo-console-check", false);
  const std::string screen = consoleText();
  EXPECT_TRUE(holds(screen, "velmo-console-check", " handle")) << screen;
  if (run.exitCode == kAttachedWithoutStreams) {
    // Wine's C runtime gives a windowed program's standard output no descriptor and refuses to reopen such a
    // stream, where the system's runtime reopens it; only the handle can be checked there.
    std::printf("note: the C runtime kept its standard streams off the console\n");
    return;
  }
  ASSERT_EQ(run.exitCode, kAttached);
  for (const char* line : kStreamLines) {
    EXPECT_TRUE(holds(screen, "velmo-console-check", line)) << line;
  }
}

TEST_F(WithAConsole, outputTheCallerRedirectedStaysRedirected) {
  const ChildRun run = runChild("velmo-redirect-check", true);
  EXPECT_EQ(run.exitCode, kAttached);
  EXPECT_TRUE(holds(run.redirected, "velmo-redirect-check", " handle"));
  for (const char* line : kStreamLines) {
    EXPECT_TRUE(holds(run.redirected, "velmo-redirect-check", line)) << line;
  }
  EXPECT_EQ(consoleText().find("velmo-redirect-check"), std::string::npos);
}

TEST(WithoutAConsole, nothingIsAttached) {
  FreeConsole();
  EXPECT_EQ(runChild("velmo-no-console-check", false).exitCode, kNotAttached);
}

} // namespace
} // namespace velmo
