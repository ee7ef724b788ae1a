// Started by the console test as a windowed program, like the host: attaches to its parent's console, then writes
// the marker it was given through the standard output handle and through both standard streams of the C and C++
// runtimes. Exits with kAttached, kAttachedWithoutStreams (its C runtime gave standard output no descriptor, so
// the streams could not be reopened on the console) or kNotAttached.
#include "host/win32_console.h"

#include <cstdio>
#include <io.h>
#include <iostream>
#include <string>
#include <windows.h>

int main(int argc, char** argv) {
  constexpr int kAttached = 0;
  constexpr int kNotAttached = 3;
  constexpr int kAttachedWithoutStreams = 4;
  const bool attached = velmo::attachConsoleOfParent();
  const std::string marker = argc > 1 ? argv[1] : "no-marker";
  const std::string line = marker + " handle\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  std::printf("%s stdout printf\n", marker.c_str());
  std::cout << marker << " stdout cout" << std::endl;
  std::fprintf(stderr, "%s stderr fprintf\n", marker.c_str());
  std::cerr << marker << " stderr cerr" << std::endl;
  if (!attached) {
    return kNotAttached;
  }
  return _fileno(stdout) >= 0 ? kAttached : kAttachedWithoutStreams;
}
