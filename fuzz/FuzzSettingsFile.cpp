// libFuzzer target over a deployment's settings file: any text is accepted with checked values
// or refused with one line naming the file; accepted settings apply to a scene's settings.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "sdk/settings/DeploymentSettings.h"

namespace {

constexpr const char* kName = "settings.json";

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  sky::sdk::DeploymentSettings settings;
  std::string error;
  if (!sky::sdk::DeploymentSettings::Parse(text, kName, settings, error)) {
    Require(error.rfind(kName, 0) == 0);
    Require(error.find('\n') == std::string::npos);
    return 0;
  }
  Require(error.empty());
  nlohmann::json scene = nlohmann::json::object();
  settings.ApplyTo(scene);
  return 0;
}
