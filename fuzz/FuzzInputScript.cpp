// libFuzzer target over the simulator's input scripts: any text is the --input file of a real
// simulator run of the sample scene for a few frames. The run must end with exit 0 or 2 (a bad
// script, with its reason): never a crash, a hang or a sanitizer report.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "apps/skyhop-sim/Simulator.h"
#include "engine/core/Log.h"

namespace {

constexpr long long kFrames = 30;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

struct Fixture {
  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skyhop-fuzz-input-XXXXXX").string();
    Require(mkdtemp(pattern.data()) != nullptr);
    folder = pattern;
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path folder;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fixture& fixture = TheFixture();
  const std::filesystem::path script = fixture.folder / "input.json";
  std::ofstream(script, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  sim::SimOptions options;
  options.scene = std::string(SKYHOP_SOURCE_DIR) + "/assets/scenes/sample.json";
  options.input = script.string();
  options.frames = kFrames;
  options.offline = true;
  sim::Simulator simulator(options);
  const int exitCode = simulator.Run();
  Require(exitCode == 0 || exitCode == 2);
  return 0;
}
