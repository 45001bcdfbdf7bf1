/*
 * Runs tables of good and bad input through the server's checks of keys, names, device secrets and
 * JSON bodies. The Check functions return an empty string for valid input and a message otherwise.
 * The Parse functions return a variant that holds either the parsed value or an error string, and
 * the tables look for a part of that error. Many rows sit right at a limit or one step past it, so
 * a changed limit shows up here.
 */
#include "server/Validation.h"

#include <gtest/gtest.h>

#include <string>

namespace skyserver {
namespace {

// Repeats whole strings, which the fill constructor of std::string cannot do for characters of
// several bytes. Zero times gives an empty string.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(ValidationTest, PublicKeyIsExactly64LowerCaseHexDigits) {
  struct Case {
    std::string key;
    bool valid;
  };
  // The rows built from 63 or 62 letters plus a bad ending are 64 long, so only the characters can
  // fail them. "g" and "/" are the neighbours of "f" and "0" in ASCII, which catches a range check
  // that is off by one.
  const Case cases[] = {
      {std::string(64, 'a'), true},
      {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", true},
      {std::string(63, 'a'), false},
      {std::string(65, 'a'), false},
      {"", false},
      {std::string(63, 'a') + "A", false},
      {std::string(63, 'a') + "g", false},
      {std::string(63, 'a') + "/", false},
      {std::string(62, 'a') + "..", false},
  };
  for (const Case& c : cases) {
    // An empty message means valid, hence the comparison of empty() with the flag.
    EXPECT_EQ(CheckPublicKey(c.key).empty(), c.valid) << "key '" << c.key << "'";
  }
}

TEST(ValidationTest, UserNameCountsCodePointsAndRefusesControlsAndBadUtf8) {
  struct Case {
    std::string name;
    bool valid;
    const char* why;
  };
  // The limit is 32 code points, not bytes: 32 two-byte characters take 64 bytes and pass, while
  // 33 ASCII letters take only 33 and fail. The row with a NUL gives its length, as the literal
  // would otherwise end after "a".
  const Case cases[] = {
      {"Ana", true, "plain"},
      {" ", true, "one space is printable"},
      {std::string(32, 'x'), true, "32 ASCII"},
      {std::string(33, 'x'), false, "33 ASCII"},
      {"", false, "empty"},
      {Repeat("\xC3\xA9", 32), true, "32 two-byte code points (64 bytes)"},
      {Repeat("\xC3\xA9", 33), false, "33 two-byte code points"},
      {Repeat("\xF0\x9F\x98\x80", 32), true, "32 emoji (128 bytes)"},
      {"a\tb", false, "tab"},
      {"a\nb", false, "line feed"},
      {std::string("a\0b", 3), false, "NUL"},
      {"a\x7F", false, "DEL"},
      {"a\xC2\x85", false, "C1 control U+0085"},
      {"a\xE2\x80\xA8", false, "line separator U+2028"},
      {"a\xFF", false, "byte that never starts UTF-8"},
      {"\xC0\xAF", false, "overlong slash"},
      {"\xED\xA0\x80", false, "surrogate"},
      {"\xF4\x90\x80\x80", false, "above U+10FFFF"},
      {"ab\xE2\x82", false, "cut-off sequence"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckUserName(c.name).empty(), c.valid) << c.why;
  }
  // Five bytes, three code points: two characters of two bytes each and one ASCII letter.
  EXPECT_EQ(CountUtf8CodePoints("\xC3\xA9t\xC3\xA9"), 3);
  // A lead byte with nothing after it is malformed, which gives -1 rather than a partial count.
  EXPECT_EQ(CountUtf8CodePoints("\xC3"), -1);
}

// Lengths from 16 to 256 are accepted, both ends included. The last two secrets are 16 and 17
// bytes long, so it is the space and the non-ASCII character that get them refused.
TEST(ValidationTest, DeviceSecretLengthAndCharacters) {
  EXPECT_TRUE(CheckDeviceSecret(std::string(16, 'k')).empty());
  EXPECT_TRUE(CheckDeviceSecret(std::string(256, 'k')).empty());
  EXPECT_FALSE(CheckDeviceSecret(std::string(15, 'k')).empty());
  EXPECT_FALSE(CheckDeviceSecret(std::string(257, 'k')).empty());
  EXPECT_FALSE(CheckDeviceSecret(std::string(15, 'k') + " ").empty());
  EXPECT_FALSE(CheckDeviceSecret(std::string(15, 'k') + "\xC3\xA9").empty());
}

TEST(ValidationTest, UploadBodies) {
  // Exactly 16 characters, the shortest secret allowed, so rows that use it can fail only for
  // their other members.
  const std::string device = "\"device\":\"0123456789abcdef\"";
  struct Case {
    std::string body;
    const char* errorPart;  ///< empty: the body is accepted
  };
  // A score is a JSON integer from 0 to 2000000000. 125.0 is refused although it is whole, and
  // 18446744073709551615 (2^64 - 1) must not wrap round to a small or negative number. Unknown
  // members such as "extra" are ignored.
  const Case cases[] = {
      {"{\"name\":\"Ana\",\"score\":125," + device + "}", ""},
      {"{\"name\":\"Ana\",\"score\":0," + device + "}", ""},
      {"{\"name\":\"Ana\",\"score\":2000000000," + device + "}", ""},
      {"{\"name\":\"Ana\",\"score\":1,\"extra\":[1,2]," + device + "}", ""},
      {"{\"name\":\"Ana\",\"score\":2000000001," + device + "}", "score"},
      {"{\"name\":\"Ana\",\"score\":-1," + device + "}", "score"},
      {"{\"name\":\"Ana\",\"score\":1.5," + device + "}", "score"},
      {"{\"name\":\"Ana\",\"score\":125.0," + device + "}", "score"},
      {"{\"name\":\"Ana\",\"score\":\"125\"," + device + "}", "score"},
      {"{\"name\":\"Ana\",\"score\":true," + device + "}", "score"},
      {"{\"name\":\"Ana\",\"score\":18446744073709551615," + device + "}", "score"},
      {"{\"name\":\"Ana\"," + device + "}", "score"},
      {"{\"score\":1," + device + "}", "name"},
      {"{\"name\":7,\"score\":1," + device + "}", "name"},
      {"{\"name\":\"\",\"score\":1," + device + "}", "name"},
      {"{\"name\":\"a\\u0007b\",\"score\":1," + device + "}", "control"},
      {"{\"name\":\"Ana\",\"score\":1}", "device"},
      {"{\"name\":\"Ana\",\"score\":1,\"device\":\"short\"}", "device"},
      {"{\"name\":\"Ana\",\"score\":1,\"device\":12345678901234567890}", "device"},
      {"[1,2]", "object"},
      {"", "empty"},
      {" \r\n", "empty"},
      {"{\"name\":\"Ana\"", "not valid JSON"},
      {"null", "object"},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseUploadBody(c.body);
    if (*c.errorPart == '\0') {
      EXPECT_TRUE(std::holds_alternative<UploadBody>(parsed)) << c.body;
    } else {
      // This must stop the test on failure, because std::get on the other alternative would throw.
      ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.body;
      EXPECT_NE(std::get<std::string>(parsed).find(c.errorPart), std::string::npos)
          << c.body << " -> " << std::get<std::string>(parsed);
    }
  }
  const auto good = std::get<UploadBody>(ParseUploadBody("{\"name\":\"Ana\",\"score\":125," + device + "}"));
  EXPECT_EQ(good.name, "Ana");
  EXPECT_EQ(good.score, 125);
  EXPECT_EQ(good.device, "0123456789abcdef");
}

TEST(ValidationTest, EventBatches) {
  // Builds "p0":1 to "p25":1, which is 26 params and one more than an event may have. The comma
  // goes before each one but the first.
  const std::string manyParams = [] {
    std::string params;
    for (int i = 0; i < 26; ++i) params += (i ? ",\"p" : "\"p") + std::to_string(i) + "\":1";
    return params;
  }();
  // One event more than the 100 a batch may hold, each valid by itself, so only the count can be
  // refused.
  const std::string hundredAndOne = [] {
    std::string events;
    // The std::string around the comma is needed: two character pointers cannot be added.
    for (int i = 0; i < 101; ++i) events += std::string(i ? "," : "") + "{\"name\":\"e\",\"time\":1}";
    return events;
  }();
  struct Case {
    std::string body;
    const char* errorPart;
  };
  // Param values are signed 64-bit integers: -9223372036854775808 is the lowest and passes, while
  // 9223372036854775808 is one above the highest and fails. Times may be negative and params may
  // be left out. Errors name the event by its index from 0, so a bad second event is events[1].
  const Case cases[] = {
      {R"({"events":[{"name":"level_up","params":{"level":3},"time":1714567890123}]})", ""},
      {R"({"events":[{"name":"skipped_level_data","params":{"new_level":-1},"time":5}]})", ""},
      {R"({"events":[{"name":"app_open","time":-20}]})", ""},
      {R"({"events":[{"name":"big","params":{"v":-9223372036854775808},"time":0}]})", ""},
      {R"({"events":[]})", "1 to 100"},
      {"{\"events\":[" + hundredAndOne + "]}", "1 to 100"},
      {R"({"events":{}})", "array"},
      {R"({"evts":[]})", "array"},
      {R"({"events":[{"name":"1st","time":1}]})", "events[0]: name"},
      {R"({"events":[{"name":"ok","time":1},{"name":"a-b","time":1}]})", "events[1]: name"},
      {R"({"events":[{"name":"","time":1}]})", "name"},
      {R"({"events":[{"name":"e"}]})", "time"},
      {R"({"events":[{"name":"e","time":1.5}]})", "time"},
      {R"({"events":[{"name":"e","time":1,"params":[1]}]})", "params"},
      {R"({"events":[{"name":"e","time":1,"params":{"v":0.5}}]})", "param v"},
      {R"({"events":[{"name":"e","time":1,"params":{"v":9223372036854775808}}]})", "param v"},
      {R"({"events":[{"name":"e","time":1,"params":{"bad key":1}}]})", "param name"},
      {"{\"events\":[{\"name\":\"e\",\"time\":1,\"params\":{" + manyParams + "}}]}", "25"},
      {R"({"events":[7]})", "object"},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseEventBatch(c.body);
    if (*c.errorPart == '\0') {
      EXPECT_TRUE(std::holds_alternative<std::vector<AnalyticsEvent>>(parsed)) << c.body;
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.body;
      EXPECT_NE(std::get<std::string>(parsed).find(c.errorPart), std::string::npos)
          << c.body << " -> " << std::get<std::string>(parsed);
    }
  }
  const auto events = std::get<std::vector<AnalyticsEvent>>(ParseEventBatch(
      R"({"events":[{"name":"level_up","params":{"level":3},"time":1714567890123}]})"));
  // The size is asserted first because the lines below index into the vector.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "level_up");
  EXPECT_EQ(events[0].params.at("level"), 3);
  // The value needs more than 32 bits, so it also shows that the time is not narrowed on the way.
  EXPECT_EQ(events[0].deviceTimeMs, 1714567890123);
}

}  // namespace
}  // namespace skyserver
