#pragma once
// The simulator's --watch values: each is traced at the first frame and whenever it changes;
// with --every N a changing value is traced at most once per N frames (the value it has then),
// and its last value once more at the end of the run if that one was not traced yet.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sky {
class Scene;
}

namespace sim {

class WatchList {
 public:
  using Emit = std::function<void(const std::string& path, const nlohmann::json& value)>;

  /// `every` frames at least between two lines of this path (1 = every change).
  void Add(std::string path, long long every);
  /// Reads every path after a frame and emits what is due.
  void Sample(sky::Scene& scene, long long frame, const Emit& emit);
  /// The end of the run: values held back by --every are emitted.
  void Finish(const Emit& emit);

 private:
  struct Watch {
    std::string path;
    long long every = 1;
    bool seen = false;
    long long lastFrame = 0;   ///< frame of the last line
    nlohmann::json traced;     ///< value of the last line
    nlohmann::json current;    ///< value read at the last frame
  };
  std::vector<Watch> watches_;
};

}  // namespace sim
