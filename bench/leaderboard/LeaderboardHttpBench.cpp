// The client's side of a 1,000-entry board: checking and reading the answer, a whole fetch over
// loopback from a real skyhop-server, and the revalidated fetch (304) the ETag allows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "sdk/leaderboard/HttpLeaderboardBackend.h"
#include "sdk/leaderboard/LeaderboardAnswer.h"
#include "sdk/net/HttpTransport.h"
#include "server/ServerApp.h"

namespace {

// Seeding and fetching share this one board id, so the fetches find the seeded entries.
const std::string kBoard(64, 'f');
constexpr int kEntries = 1000;

/// skyhop-server in this process on a free port, its board seeded with 1,000 entries.
class SeededServer {
 public:
  // Fills the board through the server's own HTTP interface, one post per entry. Any answer but
  // 200 aborts the program, because the fetch benchmarks expect exactly kEntries entries.
  SeededServer() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skyhop-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` must be writable and holds the real folder
    // name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    skyserver::ServerSettings settings;
    // Port 0 lets the system choose a free port; the URL is built from the one Start returns.
    settings.http.port = 0;
    settings.database.path = (folder_ / "bench.db").string();
    settings.router.perAddress = {0, 1};
    settings.router.perDevice = {0, 1};
    app_ = std::make_unique<skyserver::ServerApp>(settings);
    url_ = "http://127.0.0.1:" + std::to_string(app_->Start());
    sky::sdk::HttpTransport client;
    for (int i = 0; i < kEntries; ++i) {
      const nlohmann::json body = {{"name", "player" + std::to_string(i)},
                                   {"score", (i * 37) % 5000},
                                   {"device", "seed-device-" + std::to_string(i) + "-0123456789"}};
      if (client.PostJson(url_ + "/v1/leaderboards/" + kBoard + "/entries", body.dump()).status != 200) std::abort();
    }
  }
  // The order matters: the server is stopped and destroyed before the folder holding its database
  // is deleted.
  ~SeededServer() {
    app_->Stop();
    app_.reset();
    std::filesystem::remove_all(folder_);
  }
  const std::string& url() const { return url_; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<skyserver::ServerApp> app_;
  std::string url_;
};

// Started and seeded at the first call, then shared by the benchmarks until the program exits.
SeededServer& Server() {
  static SeededServer server;
  return server;
}

void BM_ReadBoardAnswer(benchmark::State& state) {
  // Fetched once ahead of the loop, so that only parsing is timed, without the network.
  const std::string body = sky::sdk::HttpTransport().Get(Server().url() + "/v1/leaderboards/" + kBoard + "/entries").body;
  for (auto _ : state) {
    std::vector<sky::sdk::LeaderboardEntry> entries;
    std::string error;
    if (!sky::sdk::LeaderboardAnswer::ParseBoard(body, entries, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(entries.data());
  }
  // Body size times iterations lets the library report parsing speed in bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ReadBoardAnswer)->Unit(benchmark::kMicrosecond);

void BM_FetchWholeBoard(benchmark::State& state) {
  for (auto _ : state) {
    // A new backend for each iteration, since one that had already fetched could be answered from
    // its cache.
    sky::sdk::HttpLeaderboardBackend backend(Server().url(), "");  // no ETag yet: a 200 with the board
    const sky::sdk::LeaderboardFetchResult result = backend.Fetch(kBoard);
    if (!result.ok || result.entries.size() != kEntries) state.SkipWithError("fetch failed");
  }
}
// Wall-clock time, because this thread spends part of a fetch waiting for the server, which its
// CPU time would miss.
BENCHMARK(BM_FetchWholeBoard)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FetchUnchangedBoard(benchmark::State& state) {
  sky::sdk::HttpLeaderboardBackend backend(Server().url(), "");
  // This untimed fetch fills the backend's cache; without it the first timed one would carry the
  // whole board.
  backend.Fetch(kBoard);
  for (auto _ : state) {
    const sky::sdk::LeaderboardFetchResult result = backend.Fetch(kBoard);  // 304: the cached entries
    if (!result.ok || result.entries.size() != kEntries) state.SkipWithError("fetch failed");
  }
}
BENCHMARK(BM_FetchUnchangedBoard)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
