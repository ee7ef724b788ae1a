#pragma once

#include <optional>
#include <string>

namespace velmo::test {

struct ChildResult {
  unsigned long exitCode = 0;
  std::string output; // what the child wrote to standard output
};

// Runs this test program again as a new process with the given command line (the program path is put in front)
// and the environment variable VELMO_CHILD set to `role`; nothing when the process cannot be started.
std::optional<ChildResult> runChild(const std::wstring& role, const std::wstring& arguments);

// The role this process was started in by runChild, if any.
std::optional<std::wstring> childRole();

} // namespace velmo::test
