#pragma once
// Runs the built skyhop-sim as a level designer would, with its output read back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace simtest {

struct RunResult {
  int exitCode = -1;
  std::string out;                      ///< stdout (with stderr too unless asked apart)
  std::string err;                      ///< stderr, when asked apart
  std::vector<nlohmann::json> lines;    ///< the JSON lines of out
};

inline std::string SimPath() {
  const char* bin = std::getenv("SKYHOP_BIN");
  return std::string(bin ? bin : SKYHOP_BINARY_DIR) + "/apps/skyhop-sim/skyhop-sim";
}

inline std::string Source(const std::string& relative) { return std::string(SKYHOP_SOURCE_DIR) + "/" + relative; }

/// Runs `skyhop-sim ARGS`; with separateStderr, stderr goes to `err` instead of into `out`.
inline RunResult RunSim(const std::string& args, bool separateStderr = false) {
  RunResult r;
  const std::filesystem::path errFile =
      std::filesystem::path(::testing::TempDir()) / ("sim-stderr-" + std::to_string(getpid()) + ".txt");
  const std::string cmd = SimPath() + " " + args + (separateStderr ? " 2>" + errFile.string() : " 2>&1");
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  const int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (separateStderr) {
    std::ifstream in(errFile);
    r.err.assign(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(errFile);
  }
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded()) r.lines.push_back(j);
  }
  return r;
}

/// Writes a file in the test's temporary folder and returns its path.
inline std::string WriteTemp(const std::string& name, const std::string& text) {
  const std::filesystem::path p = std::filesystem::path(::testing::TempDir()) / name;
  std::ofstream(p) << text;
  return p.string();
}

}  // namespace simtest
