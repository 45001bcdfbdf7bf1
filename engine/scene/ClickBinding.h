#pragma once
// A control's binding to a component operation: "#id/Type.Operation" or
// "#id/Type.Operation(ARG, ...)" with each ARG a JSON literal (-1, 0.5, true, "BackgroundMusic"):
// "#audio/AudioManager.SetVolume(\"Jump\", 0.5)".
#include <string>

#include "engine/scene/Registry.h"

namespace sky {

struct ClickBinding {
  std::string text;  ///< as written, for traces and errors
  Ref<Component> target;
  const OperationInfo* operation = nullptr;
  json arguments = json::array();  ///< the literals in order; empty for an operation without arguments

  /// Runs the operation; false when the target is gone.
  bool Invoke() const;
};

/// Parses and resolves a binding; throws CodecError with a reason that says the fix.
ClickBinding ParseClickBinding(const std::string& text, ReadContext& ctx);

template <>
struct Codec<ClickBinding> {
  static void Read(ClickBinding& b, const json& j, ReadContext& ctx) {
    if (!j.is_string()) Expected("a binding \"#id/Type.Operation\"", j);
    b = ParseClickBinding(j.get<std::string>(), ctx);
  }
  static json Write(const ClickBinding& b) { return b.text; }
  static std::string Kind() { return "binding \"#id/Type.Operation\" or \"#id/Type.Operation(ARG)\""; }
};

}  // namespace sky
