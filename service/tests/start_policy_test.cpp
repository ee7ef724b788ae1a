// Who may sign in on a service reachable from outside: the development identity provider signs anyone in under any
// name, so a public service serves it only when asked to on purpose, and says so loudly.
#include "service_fixture.h"

#include <gtest/gtest.h>

namespace velmo::service::testkit {
namespace {

const std::string kPublicUrl = "https://notes.example.org";
const std::string kIssuer = "https://id.example.org/oidc";

TEST(StartPolicy, aPublicUrlWithoutIssuerIsRefusedWithTheReason) {
  // Behind a reverse proxy: listening on loopback, reached by everyone through the public URL.
  const ServiceRun run = startAndStop({"--public-url", kPublicUrl});
  EXPECT_FALSE(run.started) << run.output;
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.errors.find("--issuer"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find(kPublicUrl), std::string::npos) << run.errors;
}

TEST(StartPolicy, theDevelopmentProviderIsAnnouncedLoudlyWheneverItIsServed) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--public-url", kPublicUrl, "--dev-identity-provider"}}) {
    const ServiceRun run = startAndStop(args);
    ASSERT_TRUE(run.started) << run.errors;
    EXPECT_NE(run.errors.find("WARNING"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("anyone"), std::string::npos) << run.errors;
  }
  const ServiceRun quiet = startAndStop({"--public-url", kPublicUrl, "--issuer", kIssuer});
  ASSERT_TRUE(quiet.started) << quiet.errors;
  EXPECT_EQ(quiet.errors.find("WARNING"), std::string::npos) << quiet.errors;
}

TEST(StartPolicy, behindAProxyWithAnIssuerTheDevelopmentProviderIsNotServed) {
  const ServiceProcess service({"--public-url", kPublicUrl, "--issuer", kIssuer});
  HttpClient http(service.port());
  for (const std::string path :
       {"/oidc/.well-known/openid-configuration", "/oidc/jwks", "/oidc/auth?client_id=velmonotes&login_hint=victim"}) {
    EXPECT_EQ(http.get(path).status, 404) << path;
  }
}

} // namespace
} // namespace velmo::service::testkit
