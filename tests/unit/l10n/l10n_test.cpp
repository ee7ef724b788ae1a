#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(RuPlural, PicksTheFormByTheLastDigits) {
  // Negative counts use the non-negative remainder: -1 ends in 9 (mod 10) and 99 (mod 100).
  const std::vector<std::pair<qint64, QString>> cases = {
      {1, "one"},   {21, "one"},   {101, "one"},  {2, "few"},   {3, "few"},   {4, "few"},
      {22, "few"},  {104, "few"},  {0, "many"},   {5, "many"},  {11, "many"}, {12, "many"},
      {14, "many"}, {111, "many"}, {112, "many"}, {-1, "many"}, {-19, "one"}, {-8, "few"},
  };
  for (const auto& [n, form] : cases)
    EXPECT_EQ(ruPlural(n, "one", "few", "many"), form) << n;
}

TEST(Tr, FollowsTheLanguageSettingExactly) {
  // The shared object has no data directory here: its saves fail quietly, which is what this test relies on.
  const std::vector<std::pair<QString, QString>> cases = {
      {"en", "hello"}, {"ru", "привет"}, {"EN", "привет"}, {"de", "привет"}};
  for (const auto& [locale, expected] : cases) {
    AppSettings::instance().setLocale(locale);
    EXPECT_EQ(velmo::tr("привет", "hello"), expected) << locale.toStdString();
  }
}

} // namespace
} // namespace velmo
