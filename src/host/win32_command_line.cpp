/*
 * Has the system split this process's command line and passes the pieces on for conversion to
 * UTF-8.
 */
#include "host/command_line.h"

#include <memory>
#include <windows.h>
// shellapi.h needs the types of windows.h
#include <shellapi.h>

namespace velmo {
namespace {

struct LocalFreeDeleter {
  void operator()(LPWSTR* memory) const { LocalFree(memory); }
};

} // namespace

std::vector<std::string> processApplicationArguments() {
  int count = 0;
  const std::unique_ptr<LPWSTR[], LocalFreeDeleter> split(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!split) {
    return {};
  }
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");
  std::vector<std::u16string_view> commandLine;
  for (int i = 0; i < count; ++i) {
    // These views point into the block owned by `split`, which therefore has to stay alive until
    // the conversion returns.
    commandLine.emplace_back(reinterpret_cast<const char16_t*>(split[i]));
  }
  return applicationArguments(commandLine);
}

} // namespace velmo
