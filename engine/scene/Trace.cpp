/*
 * Keeps one process-wide sink in a function-local static, built on first use, which Emit, SetSink
 * and active all share.
 */
#include "engine/scene/Trace.h"

namespace sky {

namespace {
Trace::Sink& sink() {
  static Trace::Sink s;
  return s;
}
}  // namespace

void Trace::Emit(const std::string& kind, const nlohmann::json& fields) {
  if (sink()) sink()(kind, fields);
}

void Trace::SetSink(Sink s) { sink() = std::move(s); }

bool Trace::active() { return static_cast<bool>(sink()); }

}  // namespace sky
