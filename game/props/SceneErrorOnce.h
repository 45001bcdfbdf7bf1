#pragma once
// Scene errors of one component, each field reported once for that component's life. Kept by
// the component itself, so a new component never inherits an old one's silence.
#include <string>
#include <vector>

namespace sky {
class Component;
}

namespace game {

class SceneErrorOnce {
 public:
  /// Logs "<#id or name>/<Type>.<field>: <problem>" the first time this field is reported.
  void Report(const sky::Component& who, const char* type, const char* field, const std::string& problem);

 private:
  std::vector<std::string> reported_;
};

}  // namespace game
