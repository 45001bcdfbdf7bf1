// skyhop: the desktop game in a window.
#include <chrono>
#include <cstdio>

#include "apps/skyhop/DesktopGame.h"

int main(int argc, char** argv) {
  // Taken before the options are parsed, so that the start-up time includes parsing and setup.
  const auto started = std::chrono::steady_clock::now();
  desktop::DesktopOptions options;
  std::string error;
  if (!desktop::ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "skyhop: %s\n", error.c_str());
    return 2;
  }
  // The options are moved into the game; don't read them here afterwards.
  desktop::DesktopGame game(std::move(options), started);
  if (!game.Setup(error)) {
    std::fprintf(stderr, "skyhop: %s\n", error.c_str());
    return 2;
  }
  return game.Run();
}
