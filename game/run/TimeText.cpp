#include "game/run/TimeText.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace game {

namespace {
// Whole part of a float as a 32-bit integer, saturating where the value does not fit.
int FloorToInt(float v) {
  const float f = std::floor(v);
  if (!(f == f)) return 0;  // NaN
  if (f >= 2147483647.0f) return std::numeric_limits<int>::max();
  if (f <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(f);
}

// At least `digits` digits, a minus sign in front of negative values ("-01").
std::string Pad(int value, int digits) {
  const long long magnitude = std::llabs(static_cast<long long>(value));
  std::string s = std::to_string(magnitude);
  while (static_cast<int>(s.size()) < digits) s.insert(s.begin(), '0');
  return value < 0 ? "-" + s : s;
}
}  // namespace

TimeParts SplitTime(float t) {
  TimeParts p;
  p.hours = FloorToInt(t / 3600.0f);
  p.minutes = FloorToInt(std::fmod(t, 3600.0f) / 60.0f);
  p.seconds = FloorToInt(std::fmod(t, 60.0f));
  return p;
}

std::string FormatTime(const TimeParts& p) { return Pad(p.hours, 1) + ":" + Pad(p.minutes, 2) + ":" + Pad(p.seconds, 2); }

std::string FormatTime(float seconds) { return FormatTime(SplitTime(seconds)); }

}  // namespace game
