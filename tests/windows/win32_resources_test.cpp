// The host's resources (linked into this test program from the same resource script as VelmoNotes.exe).
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

namespace {

std::wstring ownPath() {
  // Windows paths stay below 32768 characters, so the name is not cut short.
  std::vector<wchar_t> path(32768);
  return std::wstring(path.data(), GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
}

// The view points into the loaded program image, so nothing has to be freed. A resource that is
// not found gives an empty view, which the tests check before reading.
std::string_view resource(const wchar_t* type, const wchar_t* name) {
  HRSRC found = FindResourceW(nullptr, name, type);
  if (!found) {
    return {};
  }
  HGLOBAL loaded = LoadResource(nullptr, found);
  return {static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found)};
}

// Holds a copy of this program's version block. Call ok() first; the pointer from fixed() leads
// into data_ and is valid only while this object lives.
class VersionInfo {
public:
  VersionInfo() {
    const std::wstring path = ownPath();
    DWORD ignored = 0;
    data_.resize(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    // A size of zero means there is no version block, and then the second call is skipped.
    ok_ = !data_.empty() && GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(data_.size()), data_.data());
  }

  bool ok() const { return ok_; }

  const VS_FIXEDFILEINFO* fixed() {
    void* value = nullptr;
    UINT size = 0;
    // The lone backslash asks for the root block, which holds the fixed, language-independent
    // numbers.
    return VerQueryValueW(data_.data(), L"\\", &value, &size) && size >= sizeof(VS_FIXEDFILEINFO)
               ? static_cast<const VS_FIXEDFILEINFO*>(value)
               : nullptr;
  }

  std::wstring text(const std::wstring& name) {
    void* value = nullptr;
    UINT size = 0;
    // Only the 040904b0 string table is searched; a name stored under another table reads as
    // "<missing>".
    const std::wstring query = L"\\StringFileInfo\\040904b0\\" + name;
    if (!VerQueryValueW(data_.data(), query.c_str(), &value, &size) || size == 0) {
      return L"<missing>";
    }
    return std::wstring(static_cast<const wchar_t*>(value));
  }

private:
  std::vector<char> data_;
  bool ok_ = false;
};

TEST(HostResources, versionNamesTheProductAndItsVersion) {
  VersionInfo info;
  ASSERT_TRUE(info.ok());
  const VS_FIXEDFILEINFO* fixed = info.fixed();
  ASSERT_NE(fixed, nullptr);
  // MAKELONG takes the low word first, so this pair is 1.0 and the next is 2.3, together the
  // 1.0.2+3 of the text fields.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(3, 2));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(info.text(L"ProductName"), L"VelmoNotes");
  EXPECT_EQ(info.text(L"ProductVersion"), L"1.0.2+3");
  EXPECT_EQ(info.text(L"FileVersion"), L"1.0.2+3");
}

TEST(HostResources, iconGroup101HoldsNineImages) {
  const std::string_view group = resource(MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, MAKEINTRESOURCEW(101));
  // word(4) below reads bytes 4 and 5, so six bytes are the least that will do.
  ASSERT_GE(group.size(), 6u);
  // The group header: reserved, type 1 (icon), image count.
  const auto word = [&](std::size_t at) {
    // Words are stored low byte first: 09 00 gives 9. The unsigned casts stop a high byte from
    // extending its sign.
    return static_cast<unsigned>(static_cast<unsigned char>(group[at]) | static_cast<unsigned char>(group[at + 1])
                                                                             << 8);
  };
  EXPECT_EQ(word(2), 1u);
  EXPECT_EQ(word(4), 9u);
  EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101)), nullptr);
}

TEST(HostResources, manifestAsksForInvokerLevelPerMonitorDpiAndWindows10) {
  const std::string manifest(resource(MAKEINTRESOURCEW(24) /* RT_MANIFEST */, MAKEINTRESOURCEW(1)));
  ASSERT_FALSE(manifest.empty());
  // These are plain text searches, so even a change of quoting in the manifest fails them.
  for (const char* expected : {"level=\"asInvoker\"", ">PerMonitorV2</dpiAwareness>",
                               "supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\""}) {
    EXPECT_NE(manifest.find(expected), std::string::npos) << expected;
  }
}

} // namespace
