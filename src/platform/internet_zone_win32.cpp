/*
 * Writes the mark as ordinary text to an alternate NTFS stream, replacing any mark the file
 * already had.
 */
#include "platform/internet_zone.h"

#include <fstream>

namespace velmo {

bool markFromInternet(const std::filesystem::path& file) {
  std::filesystem::path stream = file;
  stream += L":Zone.Identifier";
  std::ofstream out(stream, std::ios::binary | std::ios::trunc);
  out << "[ZoneTransfer]\r\nZoneId=3\r\n";
  out.close();
  return !out.fail();
}

} // namespace velmo
