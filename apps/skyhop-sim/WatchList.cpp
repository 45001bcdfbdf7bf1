/*
 * Emits each watched path's first value and then only its changes, spaced by the watch's interval,
 * with Finish sending a last change still held back.
 */
#include "apps/skyhop-sim/WatchList.h"

#include "engine/scene/ObjectPath.h"

namespace sim {

void WatchList::Add(std::string path, long long every) {
  Watch w;
  w.path = std::move(path);
  w.every = every < 1 ? 1 : every;
  watches_.push_back(std::move(w));
}

void WatchList::Sample(sky::Scene& scene, long long frame, const Emit& emit) {
  for (Watch& w : watches_) {
    std::string why;
    if (!sky::ReadPath(scene, w.path, w.current, why)) w.current = nullptr;  // the object is gone
    // With every at 10 and a last emit at frame 20, a change at 23 waits until 30.
    const bool due = !w.seen || frame - w.lastFrame >= w.every;
    if (due && (!w.seen || w.current != w.traced)) {
      w.seen = true;
      w.lastFrame = frame;
      w.traced = w.current;
      emit(w.path, w.current);
    }
  }
}

void WatchList::Finish(const Emit& emit) {
  for (Watch& w : watches_)
    if (w.seen && w.current != w.traced) {
      w.traced = w.current;
      emit(w.path, w.current);
    }
}

}  // namespace sim
