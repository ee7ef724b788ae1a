// Durability, token expiry and who may sign in: the service's policies, checked without a running service.
#include "api_service.h"
#include "codec.h"
#include "jwks_key_set.h"
#include "service_options.h"
#include "sqlite_storage.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace velmo::service {
namespace {

// Calls storage, the API service, the option parser and the URL check directly. The storage and
// token tests each open a database file in their own temporary folder, named by a fresh uuid so
// that runs side by side don't collide. The token test works against real time, so its sleeps and
// its lifetime have to be changed together. The option and URL tests walk tables in which each row
// pairs an input with the expected outcome.
class TempFolder {
public:
  TempFolder() : path_(std::filesystem::temp_directory_path() / ("velmo-policy-" + codec::newUuid())) {
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

TEST(SqliteStorage, aCommitIsOnDiskBeforeItIsAnswered) {
  // Locals are destroyed in reverse order, so the folder has to be declared before the storage: it
  // is then removed only after the storage object is gone.
  TempFolder folder;
  SqliteStorage storage(folder.path() / "service.db");
  EXPECT_EQ(storage.synchronousLevel(), 2) << "synchronous=FULL";
}

TEST(DeviceToken, expirySlidesWithUseSoOnlyAnUnusedDeviceIsSignedOut) {
  using namespace std::chrono_literals;
  TempFolder folder;
  SqliteStorage storage(folder.path() / "service.db");
  JwksKeySet keys;
  ApiConfig config;
  config.tokenLifetimeMs = 2000;
  config.touchIntervalMs = 0;
  ApiService api(storage, keys, config);

  const auto enrol = [&](const std::string& token) {
    // Filled by position. The record keeps the token's hash while authenticate gets the plain
    // token behind "Bearer ", and the first expiry lies one lifetime, 2000 ms, after enrolment.
    NewDevice device{codec::newUuid(),
                     "Desk",
                     "windows",
                     "key",
                     codec::sha256(token),
                     codec::nowMs(),
                     codec::nowMs() + config.tokenLifetimeMs};
    storage.signIn("sub-" + token, std::nullopt, device);
  };
  enrol("used");
  enrol("idle");
  // Used well past its first expiry, a quarter of the lifetime apart.
  for (int i = 0; i < 6; ++i) {
    const auto device = api.authenticate("Bearer used");
    ASSERT_TRUE(device.has_value()) << "use " << i;
    api.touch(*device);
    std::this_thread::sleep_for(500ms);
  }
  // Six sleeps of 500 ms put this check at least 3000 ms after enrolment, past the idle token's
  // 2000 ms expiry.
  EXPECT_FALSE(api.authenticate("Bearer idle").has_value()) << "unused for a whole lifetime";
  // The last touch came about 500 ms before the loop ended, so with this sleep some 2700 ms pass
  // without use, more than one lifetime.
  std::this_thread::sleep_for(2200ms);
  EXPECT_FALSE(api.authenticate("Bearer used").has_value()) << "and the used one once it stops being used";
}

TEST(ServiceOptions, theDevelopmentProviderIsServedOnLoopbackOrOnRequestOnly) {
  struct Case {
    std::vector<std::string> args;
    bool starts;
    bool servesDevProvider;
    // Read only for refused cases; a row that leaves it out gets this default, and one that gives
    // a list replaces it whole.
    std::vector<std::string> refusalMentions = {"--issuer", "anyone"};
  };
  const std::string publicUrl = "https://notes.example.org";
  const std::string issuer = "https://id.example.org/oidc";
  // The development provider is expected when the listen address and any public URL are both
  // loopback, or when the flag asks for it, even beside an issuer. A loopback start with a
  // loopback issuer expects it too. The host counts as a whole: 127.0.0.1.example.org begins like
  // loopback but is refused.
  const std::vector<Case> cases = {
      {{"--listen", "127.0.0.1:0"}, true, true},
      {{"--listen", "127.0.0.2:8787"}, true, true},
      {{"--listen", "[::1]:0"}, true, true},
      {{"--listen", "localhost:0"}, true, true},
      {{"--listen", "0.0.0.0:8787"}, false, false},
      {{"--listen", "192.168.1.5:8787"}, false, false},
      {{"--listen", "[::]:8787"}, false, false},
      {{"--listen", "0.0.0.0:8787", "--issuer", issuer}, true, false},
      {{"--listen", "0.0.0.0:8787", "--dev-identity-provider"}, true, true},
      {{"--dev-identity-provider", "--listen", "0.0.0.0:8787", "--issuer", issuer}, true, true},
      // Behind a reverse proxy the listen address is loopback, but the public URL says who can reach it.
      {{"--listen", "127.0.0.1:8787", "--public-url", publicUrl}, false, false, {"--issuer", "anyone", publicUrl}},
      {{"--listen", "127.0.0.1:8787", "--public-url", "http://192.168.1.5:8787/"}, false, false},
      {{"--listen", "127.0.0.1:8787", "--public-url", "https://127.0.0.1.example.org"}, false, false},
      {{"--listen", "127.0.0.1:8787", "--public-url", publicUrl, "--issuer", issuer}, true, false},
      {{"--listen", "127.0.0.1:8787", "--public-url", publicUrl, "--dev-identity-provider"}, true, true},
      {{"--listen", "127.0.0.1:8787", "--public-url", "http://localhost:8787"}, true, true},
      {{"--listen", "127.0.0.1:8787", "--public-url", "http://127.0.0.1:9000/"}, true, true},
      {{"--listen", "[::1]:8787", "--public-url", "http://[::1]:8787"}, true, true},
      {{"--listen", "127.0.0.1:8787", "--public-url", "notes.example.org"}, false, false, {"--public-url"}},
      // Keys fetched over plain http from another machine could be anyone's.
      {{"--listen", "0.0.0.0:8787", "--issuer", "http://id.example.org/oidc"}, false, false, {"--issuer", "https"}},
      {{"--listen", "127.0.0.1:0", "--issuer", "http://127.0.0.1:9/oidc"}, true, true},
      {{"--listen", "127.0.0.1:0", "--issuer", "ftp://id.example.org/oidc"}, false, false, {"--issuer", "https"}},
  };
  for (const Case& c : cases) {
    // Holds bare pointers into c.args, which the table keeps alive for the whole loop.
    std::vector<const char*> argv = {"velmo-notes-service", "--data", "/tmp/unused"};
    for (const auto& a : c.args)
      argv.push_back(a.c_str());
    std::string joined;
    for (const auto& a : c.args)
      joined += a + " ";
    const auto parsed = parseOptions(static_cast<int>(argv.size()), argv.data());
    const auto* options = std::get_if<ServiceOptions>(&parsed);
    // A mismatch ends the whole test, later rows included, so each branch below sees only rows
    // that expected it.
    ASSERT_EQ(options != nullptr, c.starts) << joined;
    if (options) {
      EXPECT_EQ(servesDevIdentityProvider(*options), c.servesDevProvider) << joined;
    } else {
      const std::string& why = std::get<std::string>(parsed);
      for (const auto& mention : c.refusalMentions)
        EXPECT_NE(why.find(mention), std::string::npos) << joined << ": " << why;
    }
  }
}

TEST(WebUrl, onlyHttpsOrThisMachineIsTrustedToCarryKeys) {
  struct Case {
    std::string url;
    bool parses;
    bool trusted;
  };
  // A row that must not parse never reaches the transport check, so its last column has no effect.
  // User info before the host, a missing scheme and ftp are expected to fail at parsing already.
  const std::vector<Case> cases = {
      {"https://id.example.org/oidc/jwks", true, true}, {"http://id.example.org/oidc/jwks", true, false},
      {"http://192.168.1.5:8080/jwks", true, false},    {"http://127.0.0.1.example.org/jwks", true, false},
      {"http://127.0.0.1:9/oidc/jwks", true, true},     {"http://[::1]:9/jwks", true, true},
      {"http://localhost:9/jwks", true, true},          {"http://user@127.0.0.1/jwks", false, false},
      {"ftp://id.example.org/jwks", false, false},      {"//id.example.org/jwks", false, false},
  };
  for (const Case& c : cases) {
    const auto url = parseWebUrl(c.url);
    ASSERT_EQ(url.has_value(), c.parses) << c.url;
    if (url) {
      EXPECT_EQ(isTrustworthyTransport(*url), c.trusted) << c.url;
    }
  }
}

} // namespace
} // namespace velmo::service
