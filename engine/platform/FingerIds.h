#pragma once
// Gives each finger on the screen a small touch id for as long as it is down: the lowest id no
// other finger holds. Platforms name fingers by large or arbitrary numbers; the game's touch
// ids stay small so that one finger is 0, two fingers are 0 and 1, and so on.
#include <cstdint>
#include <utility>
#include <vector>

namespace sky {

class FingerIds {
 public:
  /// The touch id of a finger that went down (the same one again if it is already down).
  int Down(std::int64_t finger);
  /// The touch id of a finger that is down, or -1.
  int Find(std::int64_t finger) const;
  /// The finger went up: its id is free again. Returns it, or -1 for a finger not down.
  int Up(std::int64_t finger);
  void Clear() { fingers_.clear(); }

 private:
  std::vector<std::pair<std::int64_t, int>> fingers_;
};

}  // namespace sky
