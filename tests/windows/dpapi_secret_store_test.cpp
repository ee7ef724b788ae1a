/*
 * Checks DPAPI protection by itself and underneath the file-based secret store, on real files in a
 * temporary folder. Round trips, damaged input and replacement of stored values run in this
 * process; one test has a second process write the file that this one reads. For that, the program
 * has two entries: main looks for a child role first and runs the tests only when it finds none.
 */
#include "core/crypto/file_secret_store.h"
#include "platform/dpapi.h"
#include "platform/platform_secret_protector.h"
#include "windows/child_process.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <windows.h>

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Includes a null value, which has to come back as null and not vanish, and a token text that the
// tests search for in the protected bytes.
SecretMap sample() {
  return SecretMap{{"token", "device-token-123"}, {"deviceId", "d-1"}, {"sub", "user-42"}, {"name", nullptr},
                   {"seed", "c2VlZA=="},          {"vaultKey", "a2V5"}};
}

// 4096 rounds of 256 values make 1,048,576 bytes, a payload of one megabyte that contains each
// byte value.
std::string everyByteValue() {
  std::string bytes;
  for (int repeat = 0; repeat < 4096; ++repeat) {
    for (int value = 0; value < 256; ++value) {
      bytes += static_cast<char>(value);
    }
  }
  return bytes;
}

struct Payload {
  const char* name;
  std::string bytes;
};

class DpapiRoundTrip : public testing::TestWithParam<Payload> {};

TEST_P(DpapiRoundTrip, unprotectGivesBackWhatWasProtected) {
  Dpapi dpapi;
  const std::string blob = dpapi.protect(GetParam().bytes);
  // This holds for the empty payload too: protecting nothing still gives a blob that is not empty.
  EXPECT_NE(blob, GetParam().bytes);
  EXPECT_EQ(blob.find("device-token"), std::string::npos);
  EXPECT_EQ(dpapi.unprotect(blob), GetParam().bytes);
}

// The length of 4 is given explicitly because a string built from the bare literal would end at
// its first nul byte.
INSTANTIATE_TEST_SUITE_P(Cases, DpapiRoundTrip,
                         testing::Values(Payload{"empty", ""}, Payload{"json", sample().dump()},
                                         Payload{"nulBytes", std::string("a\0b\0", 4)},
                                         Payload{"everyByteValueMegabyte", everyByteValue()}),
                         [](const testing::TestParamInfo<Payload>& info) { return std::string(info.param.name); });

TEST(Dpapi, failuresSayWhichDirectionFailed) {
  Dpapi dpapi;
  std::string blob = dpapi.protect("secret");
  // The signature at the end of the blob covers what it protects.
  blob.back() = static_cast<char>(blob.back() ^ 0x55);
  // Three kinds of bad input, namely nothing at all, foreign bytes and a real blob with its last
  // byte changed, must end in the same error text.
  for (const std::string& bad : {std::string(), std::string("not a protected blob"), blob}) {
    try {
      dpapi.unprotect(bad);
      // Reached only if no exception was thrown; without it, accepted input would pass unnoticed.
      ADD_FAILURE() << "unprotect accepted " << bad.size() << " bytes";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "DPAPI unprotect failed");
    }
  }
}

TEST(PlatformSecretProtector, isDpapiOnWindows) {
  const std::unique_ptr<SecretProtector> protector = makePlatformSecretProtector();
  // The cast also gives null when the factory returns no protector, so that case fails as well.
  EXPECT_NE(dynamic_cast<Dpapi*>(protector.get()), nullptr);
}

class DpapiSecretStore : public testing::Test {
protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    // The process id and the test name keep the folders of parallel runs and of different tests
    // apart. Anything left there under the same name is removed first.
    dir_ = fs::path(temp) / ("velmo-secrets-" + std::to_string(GetCurrentProcessId()) + "-" +
                             testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code keeps a failed clean-up from throwing out of the teardown.
    fs::remove_all(dir_, ignored);
  }

  // Each call makes a new store on the same folder, so a value read through it has to come from
  // the disk and not from an object's memory.
  FileSecretStore store() const { return FileSecretStore(dir_, std::make_unique<Dpapi>()); }
  fs::path secretsFile() const { return dir_ / "secrets.bin"; }

  std::string readRaw() const {
    std::ifstream in(secretsFile(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void writeRaw(const std::string& bytes) const {
    std::ofstream out(secretsFile(), std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  fs::path dir_;
};

TEST_F(DpapiSecretStore, fileWrittenByOneProcessIsReadByAnother) {
  // The path is quoted because runChild appends the arguments unchanged and the temporary folder
  // may contain spaces.
  const auto child = test::runChild(L"write-secrets", L"\"" + dir_.wstring() + L"\"");
  ASSERT_TRUE(child.has_value());
  ASSERT_EQ(child->exitCode, 0u) << child->output;
  // No temporary file may remain beside the finished one.
  EXPECT_FALSE(fs::exists(secretsFile().wstring() + L".tmp"));
  EXPECT_EQ(readRaw().find("device-token-123"), std::string::npos);
  EXPECT_EQ(store().read(), sample());
  EXPECT_TRUE(store().read().at("name").is_null());
}

TEST_F(DpapiSecretStore, writeReplacesTheWholeObjectAndClearIsIdempotent) {
  FileSecretStore secrets = store();
  // Nothing has been written yet, and a missing file reads as an empty object, not as an error.
  EXPECT_EQ(secrets.read(), SecretMap::object());
  secrets.write(sample());
  secrets.write(SecretMap{{"token", "other"}});
  // The second write replaces and does not merge: the other keys of the sample are gone.
  EXPECT_EQ(secrets.read(), (SecretMap{{"token", "other"}}));
  secrets.write(SecretMap::object());
  EXPECT_EQ(secrets.read(), SecretMap::object());
  secrets.clear();
  EXPECT_FALSE(fs::exists(secretsFile()));
  EXPECT_NO_THROW(secrets.clear());
}

// `make` receives the bytes of a valid file and returns what to put in its place; some cases
// ignore the input.
struct Damage {
  const char* name;
  std::function<std::string(const std::string& good)> make;
};

class DpapiSecretStoreDamage : public DpapiSecretStore, public testing::WithParamInterface<Damage> {};

TEST_P(DpapiSecretStoreDamage, readsEmpty) {
  store().write(sample());
  writeRaw(GetParam().make(readRaw()));
  EXPECT_EQ(store().read(), SecretMap::object());
}

// The cases fail at different stages. The first three spoil the blob itself, and plain JSON was
// never protected. The last two unprotect correctly but hold an array, or text that does not
// parse, where an object is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, DpapiSecretStoreDamage,
    testing::Values(Damage{"emptyFile", [](const std::string&) { return std::string(); }},
                    Damage{"truncated", [](const std::string& good) { return good.substr(0, good.size() - 1); }},
                    Damage{"flippedByte",
                           [](const std::string& good) {
                             std::string bad = good;
                             // Flipping a single bit always changes the byte, whatever its value,
                             // and leaves the length as it was.
                             bad[bad.size() - 8] = static_cast<char>(bad[bad.size() - 8] ^ 0x20);
                             return bad;
                           }},
                    Damage{"plainJson", [](const std::string&) { return std::string(R"({"token":"t"})"); }},
                    Damage{"protectedJsonArray", [](const std::string&) { return Dpapi().protect(R"(["t"])"); }},
                    Damage{"protectedNotJson", [](const std::string&) { return Dpapi().protect("{token"); }}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// Entry of the child role above: writes the sample into the folder named by the first argument.
int writeSecrets(int argc, wchar_t** argv) {
  // The first entry is the program path, so the folder needs a count of at least two. Status 2
  // marks a missing argument and 1 a failed write.
  if (argc < 2) {
    return 2;
  }
  try {
    FileSecretStore(argv[1], std::make_unique<Dpapi>()).write(sample());
    return 0;
  } catch (const std::exception& error) {
    // Goes to standard output because that is the stream runChild captures, and the parent shows
    // it when the exit code is not 0.
    std::printf("%s\n", error.what());
    return 1;
  }
}

} // namespace
} // namespace velmo

int main(int argc, char** argv) {
  // Checked before GoogleTest starts, so a child does its one job and runs no tests. An absent
  // role compares unequal.
  if (velmo::test::childRole() == L"write-secrets") {
    int count = 0;
    // The wide command line is parsed again because the narrow argv may not be able to represent
    // each character of the folder path. The array is one block, freed with LocalFree after its
    // last use.
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    const int status = velmo::writeSecrets(count, wide);
    LocalFree(wide);
    return status;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
