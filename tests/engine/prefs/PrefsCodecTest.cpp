/*
 * Pushes preference entries through Encode and Decode, or decodes JSON written by hand, and
 * compares the results. Decode reports trouble in the error string of its result, which is empty
 * on success, so the tests that expect success assert on it before they look up entries.
 */
#include "engine/prefs/PrefsCodec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

namespace sky {
namespace {

TEST(PrefsCodecTest, EveryFloatBitPatternRoundTrips) {
  // The fixed seed draws the same patterns on each run, so a failing key can be reproduced.
  std::mt19937 random(12345);
  PrefsEntries entries;
  std::vector<std::uint32_t> bits;
  for (int i = 0; i < 20000; ++i) {
    std::uint32_t b = random();
    if (std::isnan(std::bit_cast<float>(b))) continue;  // NaN payloads are not kept, only NaN-ness
    bits.push_back(b);
    entries.emplace("k" + std::to_string(i), std::bit_cast<float>(b));
  }
  const auto decoded = PrefsCodec::Decode(PrefsCodec::Encode(entries));
  ASSERT_EQ(decoded.error, "");
  ASSERT_EQ(decoded.entries.size(), entries.size());
  // Bits are compared because == would accept 0.0f where -0.0f was stored.
  for (const auto& [key, value] : entries)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(std::get<float>(decoded.entries.at(key))),
              std::bit_cast<std::uint32_t>(std::get<float>(value)))
        << key;
}

TEST(PrefsCodecTest, HandWrittenNumbersDecodeToTheNearestValue) {
  const auto decoded = PrefsCodec::Decode(R"({"version":1,"entries":{
      "f":{"type":"float","value":0.1}, "g":{"type":"float","value":3},
      "i":{"type":"int","value":-2147483648}, "u":{"type":"int","value":2147483647}}})");
  ASSERT_EQ(decoded.error, "");
  EXPECT_EQ(std::get<float>(decoded.entries.at("f")), 0.1f);
  EXPECT_EQ(std::get<float>(decoded.entries.at("g")), 3.0f);
  // Written as a subtraction because 2147483648 does not fit an int, so the plain literal would
  // have a wider type.
  EXPECT_EQ(std::get<std::int32_t>(decoded.entries.at("i")), -2147483647 - 1);
  EXPECT_EQ(std::get<std::int32_t>(decoded.entries.at("u")), 2147483647);
}

TEST(PrefsCodecTest, InvalidUtf8IsReplacedRatherThanFailingTheWrite) {
  PrefsEntries entries;
  // The literal is split because a hex escape takes in all hex digits that follow, and B is one.
  // The byte 0xff cannot occur in UTF-8 and comes back as U+FFFD, the bytes EF BF BD.
  entries.emplace("name", std::string("A\xff" "B"));
  const auto decoded = PrefsCodec::Decode(PrefsCodec::Encode(entries));
  ASSERT_EQ(decoded.error, "");
  EXPECT_EQ(std::get<std::string>(decoded.entries.at("name")), "A\xef\xbf\xbd" "B");
}

TEST(PrefsCodecTest, ErrorsNameTheJsonPath) {
  const auto decoded = PrefsCodec::Decode(R"({"version":1,"entries":{"money":{"type":"int","value":"3"}}})");
  EXPECT_TRUE(decoded.entries.empty());
  EXPECT_EQ(decoded.error, "$.entries[\"money\"].value: expected a 32-bit integer");
}

}  // namespace
}  // namespace sky
