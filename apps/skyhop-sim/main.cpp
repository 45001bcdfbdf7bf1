// skyhop-sim: run a Skyhop scene headless and print what the game did.
#include <cstdio>

#include "apps/skyhop-sim/SceneCheck.h"
#include "apps/skyhop-sim/Simulator.h"
#include "apps/skyhop-sim/TypeCatalogue.h"

// Parses the command line, then does exactly one job and returns its exit code: help comes before
// the type list, that before the scene check, and a simulator run is what remains.
int main(int argc, char** argv) {
  sim::SimOptions options;
  std::string error;
  if (!sim::ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "skyhop-sim: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(sim::HelpText(), stdout);
    return 0;
  }
  if (options.listTypes) return sim::PrintTypeCatalogue(options.listType, stdout, stderr);
  if (options.check) return sim::CheckScene(options, stdout, stderr);
  // The options are moved away here, so nothing below may read them.
  sim::Simulator simulator(std::move(options));
  return simulator.Run();
}
