/*
 * Keeps the fingers now down as a short list of finger and id pairs, searched linearly.
 */
#include "engine/platform/FingerIds.h"

#include <algorithm>

namespace sky {

int FingerIds::Find(std::int64_t finger) const {
  for (const auto& [f, id] : fingers_)
    if (f == finger) return id;
  return -1;
}

int FingerIds::Down(std::int64_t finger) {
  if (int id = Find(finger); id >= 0) return id;
  // Counts up from 0 past the held ids: with 0 and 2 held, the new finger gets 1.
  int id = 0;
  while (std::any_of(fingers_.begin(), fingers_.end(), [id](const auto& f) { return f.second == id; })) ++id;
  fingers_.emplace_back(finger, id);
  return id;
}

int FingerIds::Up(std::int64_t finger) {
  for (auto it = fingers_.begin(); it != fingers_.end(); ++it)
    if (it->first == finger) {
      const int id = it->second;
      fingers_.erase(it);
      return id;
    }
  return -1;
}

}  // namespace sky
