#include "host/win32_console.h"

#include <cstdio>
#include <io.h>
#include <iostream>
#include <windows.h>

namespace velmo {
namespace {

// True when the stream already leads somewhere (a file or pipe the caller redirected it to).
bool leadsSomewhere(FILE* stream) {
  const int fd = _fileno(stream);
  return fd >= 0 && _get_osfhandle(fd) >= 0;
}

void reopenOnConsole(FILE* stream) {
  if (leadsSomewhere(stream)) {
    return;
  }
  FILE* reopened = nullptr;
  if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0) {
    _dup2(_fileno(stdout), _fileno(stream));
  }
  setvbuf(stream, nullptr, _IONBF, 0);
}

} // namespace

bool attachConsoleOfParent() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && !(IsDebuggerPresent() && AllocConsole())) {
    return false;
  }
  reopenOnConsole(stdout);
  reopenOnConsole(stderr);
  std::ios::sync_with_stdio();
  std::cout.clear();
  std::cerr.clear();
  return true;
}

} // namespace velmo
