/*
 * Decodes animation curves from JSON key arrays and encodes them back, checking key order, default
 * tangents, infinite tangents and the path carried by the error for bad input.
 */
#include "engine/anim/AnimationCurveCodec.h"

#include <gtest/gtest.h>

#include <limits>

namespace sky {
namespace {

AnimationCurve Decode(const char* text) {
  AnimationCurve curve;
  ReadContext ctx;
  Codec<AnimationCurve>::Read(curve, json::parse(text), ctx);
  return curve;
}

TEST(AnimationCurveCodecTest, ReadsKeysInAnyOrderWithTangentsDefaultingToZero) {
  const AnimationCurve curve = Decode(R"([{"time": 1, "value": 1}, {"time": 0, "value": 0}])");
  ASSERT_EQ(curve.keys().size(), 2u);
  EXPECT_EQ(curve.keys()[0].time, 0.0f);
  // With both tangents zero the curve is 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 = 0.15625,
  // where a straight line would give 0.25.
  EXPECT_NEAR(curve.Evaluate(0.25f), 0.15625f, 1e-6f);  // the flat-ended cubic
}

TEST(AnimationCurveCodecTest, WritesWhatItReads) {
  const float inf = std::numeric_limits<float>::infinity();
  const AnimationCurve original({{0.0f, 1.0f, 0.5f, inf}, {2.0f, 3.0f, -1.0f, 0.0f}});
  const json written = Codec<AnimationCurve>::Write(original);
  // JSON has no literal for infinity, so the tangent is written as a string.
  EXPECT_EQ(written[0]["outTangent"], "Infinity");
  AnimationCurve back;
  ReadContext ctx;
  Codec<AnimationCurve>::Read(back, written, ctx);
  ASSERT_EQ(back.keys().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back.keys()[i].time, original.keys()[i].time);
    EXPECT_EQ(back.keys()[i].value, original.keys()[i].value);
    EXPECT_EQ(back.keys()[i].inTangent, original.keys()[i].inTangent);
    // Exact comparison works for the infinite tangent, whereas a difference of two infinities
    // would be NaN.
    EXPECT_EQ(back.keys()[i].outTangent, original.keys()[i].outTangent);
  }
}

TEST(AnimationCurveCodecTest, BadKeysAreRefusedWithTheirPath) {
  struct Case {
    const char* text;
    const char* path;
  };
  // The path names the innermost element at fault: empty for a root that is not an array, "/0" for
  // a key lacking its value, and the member itself for a wrong type or an unknown name. "Infinity"
  // is refused as a time.
  for (const Case& c : {Case{R"({"time": 0})", ""}, Case{R"([{"time": 0}])", "/0"},
                        Case{R"([{"time": 0, "value": 1}, {"time": "x", "value": 1}])", "/1/time"},
                        Case{R"([{"time": 0, "value": 1, "slope": 2}])", "/0/slope"},
                        Case{R"([{"time": "Infinity", "value": 1}])", "/0/time"}}) {
    AnimationCurve curve;
    ReadContext ctx;
    try {
      Codec<AnimationCurve>::Read(curve, json::parse(c.text), ctx);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const CodecError& e) {
      EXPECT_EQ(e.path, c.path) << c.text << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace sky
