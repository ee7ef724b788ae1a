/*
 * Pins the JSON form of KdfParams: the exact text written, the round trip, and the inputs that
 * must be refused.
 */
#include "core/api/kdf_params.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace velmo {
namespace {

TEST(KdfParams, jsonRoundTripAndStrictIntegers) {
  const nlohmann::json json = KdfParams::standard().toJson();
  EXPECT_EQ(json.dump(), R"({"alg":"argon2id","iterations":3,"memoryKiB":65536,"parallelism":1})");
  EXPECT_EQ(KdfParams::fromJson(json), (KdfParams{65536, 3, 1}));
  EXPECT_EQ(KdfParams::fromJson(nlohmann::json::parse(R"({"memoryKiB":1024,"iterations":2,"parallelism":1})")),
            (KdfParams{1024, 2, 1}));
  // In order: a fraction, a number as text, a missing field, a list, and a value beyond 32 bits.
  // By contrast, the missing "alg" above is accepted.
  for (const char* bad :
       {R"({"memoryKiB":65536.5,"iterations":3,"parallelism":1})",
        R"({"memoryKiB":"65536","iterations":3,"parallelism":1})", R"({"iterations":3,"parallelism":1})",
        R"([65536,3,1])", R"({"memoryKiB":99999999999,"iterations":3,"parallelism":1})"}) {
    EXPECT_THROW(KdfParams::fromJson(nlohmann::json::parse(bad)), std::invalid_argument) << bad;
  }
}

} // namespace
} // namespace velmo
