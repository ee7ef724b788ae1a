#pragma once

#include <filesystem>

namespace velmo {

// Marks a file as having come from the internet, so that the system's own protection (SmartScreen, the warning
// before running a program, Office's Protected View) applies when another program opens it. On Windows this is
// the file's "Zone.Identifier" stream with ZoneId=3; other systems have no such mark and nothing is done.
// False when the mark could not be written.
bool markFromInternet(const std::filesystem::path& file);

} // namespace velmo
