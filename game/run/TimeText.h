#pragma once
#include <string>

namespace game {

/// A time in seconds split as the game shows it: each part floored, in 32-bit float arithmetic.
struct TimeParts {
  int hours = 0;
  int minutes = 0;  ///< 0-59 for non-negative times
  int seconds = 0;  ///< 0-59 for non-negative times
};

TimeParts SplitTime(float seconds);
/// "H:MM:SS": hours with at least one digit, minutes and seconds with two. 3725.5 -> "1:02:05".
std::string FormatTime(float seconds);
std::string FormatTime(const TimeParts& parts);

}  // namespace game
