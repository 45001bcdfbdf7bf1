// skyhop-sim: run a Skyhop scene headless and print what the game did.
#include <cstdio>

#include "apps/skyhop-sim/Simulator.h"

int main(int argc, char** argv) {
  sim::SimOptions options;
  std::string error;
  if (!sim::ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "skyhop-sim: %s\n", error.c_str());
    return 2;
  }
  sim::Simulator simulator(std::move(options));
  return simulator.Run();
}
