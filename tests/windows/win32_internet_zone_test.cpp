// The mark of origin that makes Windows' own protection apply to an opened attachment copy.
#include "platform/internet_zone.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace velmo {
namespace {

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(InternetZone, MarksAFileAsComingFromTheInternetAndKeepsItsContents) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / L"velmo-zone-test";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / L"report.pdf";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "contents";
  }
  ASSERT_TRUE(markFromInternet(file));
  std::filesystem::path stream = file;
  stream += L":Zone.Identifier";
  EXPECT_EQ(readAll(stream), "[ZoneTransfer]\r\nZoneId=3\r\n");
  EXPECT_EQ(readAll(file), "contents");
  // A second mark (the copy is written afresh on every open) replaces the first.
  ASSERT_TRUE(markFromInternet(file));
  EXPECT_EQ(readAll(stream), "[ZoneTransfer]\r\nZoneId=3\r\n");
  std::filesystem::remove_all(dir);
}

TEST(InternetZone, AMissingFolderCannotBeMarked) {
  EXPECT_FALSE(markFromInternet(std::filesystem::temp_directory_path() / L"velmo-no-such-folder" / L"x.pdf"));
}

} // namespace
} // namespace velmo
