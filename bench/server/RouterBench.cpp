// In-process cost of the service's requests, without the network: the router with a real
// SQLite file. The loopback HTTP numbers come from run.sh (wrk) next to this file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "server/BoardCache.h"
#include "server/Database.h"
#include "server/SqliteEventStore.h"
#include "server/SqliteLeaderboardStore.h"
#include "server/ServiceRouter.h"

namespace {

using namespace skyserver;

// The seeded service and the read benchmarks all use this board key; the upload benchmark writes
// to a different one.
const std::string kBoard(64, 'f');
constexpr int kEntries = 1000;

/// A router on a fresh database whose board holds 1,000 entries.
class SeededService {
 public:
  // Builds from the bottom up, since each layer takes a reference to the one below: folder,
  // database, stores, router. The entries go straight into the store, so seeding does not pass
  // through the router.
  SeededService() {
    // mkdtemp overwrites the six X characters in place, which is why the string is not const. Each
    // instance thus gets a folder and a database of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "skyhop-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    DatabaseSettings settings;
    settings.path = (folder_ / "bench.db").string();
    database_ = std::make_unique<Database>(settings);
    boards_ = std::make_unique<SqliteLeaderboardStore>(*database_);
    events_ = std::make_unique<SqliteEventStore>(*database_);
    // A benchmark sends all its requests from one address, so a limit that took effect would
    // answer with another status and end the run with an error instead of a timing.
    RouterSettings unlimited;
    unlimited.perAddress = {0, 1};
    unlimited.perDevice = {0, 1};
    unlimited.newNamesPerAddress = {0, 1};
    router_ = std::make_unique<ServiceRouter>(*boards_, *events_, nullptr, database_->instanceId(),
                                              unlimited);
    for (int i = 0; i < kEntries; ++i) {
      const std::string name = "player" + std::to_string(i);
      const std::string device = "seed-device-" + std::to_string(i) + "-0123456789";
      // 37 shares no factor with 5000, so the 1,000 scores are all different but not in upload
      // order: i = 1 gives 37, i = 135 gives 4995, i = 136 wraps to 32.
      boards_->Upload({kBoard, name, (i * 37) % 5000, device, 1000 + i});
    }
  }
  // Releases in the reverse order of construction, because the router refers to the stores and the
  // stores to the database. Left to the members' own destructors, this would happen only after the
  // body, when remove_all had already deleted the folder under an open database.
  ~SeededService() {
    router_.reset();
    events_.reset();
    boards_.reset();
    database_.reset();
    std::filesystem::remove_all(folder_);
  }
  ServiceRouter& router() { return *router_; }
  SqliteLeaderboardStore& boards() { return *boards_; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<Database> database_;
  std::unique_ptr<SqliteLeaderboardStore> boards_;
  std::unique_ptr<EventStore> events_;
  std::unique_ptr<ServiceRouter> router_;
};

ApiRequest Fetch() {
  ApiRequest request;
  request.method = "GET";
  request.path = "/v1/leaderboards/" + kBoard + "/entries";
  request.remoteAddress = "127.0.0.1";
  return request;
}

// The board does not change between iterations, so this is the cost of repeated reads through the
// router. BM_ReadAndRenderBoardOf1000 gives the cost of building the same board's body each time.
void BM_FetchBoardOf1000(benchmark::State& state) {
  SeededService service;
  const ApiRequest request = Fetch();
  for (auto _ : state) {
    ApiResponse response = service.router().Handle(request);
    if (response.status != 200) state.SkipWithError("fetch failed");
    benchmark::DoNotOptimize(response.Body().data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FetchBoardOf1000);

void BM_FetchRevalidated304(benchmark::State& state) {
  SeededService service;
  ApiRequest request = Fetch();
  // One full fetch outside the timed loop supplies the tag. Nothing is uploaded afterwards, so the
  // tag keeps matching and each request must come back as 304.
  request.ifNoneMatch = *service.router().Handle(request).FindHeader("ETag");
  for (auto _ : state) {
    ApiResponse response = service.router().Handle(request);
    if (response.status != 304) state.SkipWithError("no 304");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FetchRevalidated304);

// Goes around the router: every iteration reads the rows from the store and renders the JSON
// again.
void BM_ReadAndRenderBoardOf1000(benchmark::State& state) {
  SeededService service;
  for (auto _ : state) {
    const std::string body = RenderBoardJson(service.boards().ReadBoard(kBoard));
    benchmark::DoNotOptimize(body.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadAndRenderBoardOf1000);

void BM_UploadBetterTime(benchmark::State& state) {
  SeededService service;
  ApiRequest request;
  request.method = "POST";
  request.path = "/v1/leaderboards/" + std::string(64, 'e') + "/entries";
  request.remoteAddress = "127.0.0.1";
  // The score is lowered before each request, so the first upload sends 999,999,999 and each later
  // one beats the one before. Repeating the same score would not measure an improvement. Building
  // the JSON body is part of the measured time.
  int score = 1'000'000'000;
  for (auto _ : state) {
    request.body = nlohmann::json{{"name", "bench"}, {"score", --score},
                                  {"device", "bench-device-0123456789"}}.dump();
    if (service.router().Handle(request).status != 200) state.SkipWithError("upload failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UploadBetterTime);

/// The store's cut board (ten best and one player's own entry with its rank) on a board of
/// state.range(0) entries written straight into the file, asked around players spread over the
/// whole board, without the router's cache: the rank's cost against the board's size.
void BM_ReadTopAroundAPlayer(benchmark::State& state) {
  const std::int64_t entries = state.range(0);
  std::string pattern = (std::filesystem::temp_directory_path() / "skyhop-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  const std::filesystem::path folder = pattern;
  {
    // The inner block ends the lives of the store and the database before the folder is removed
    // below.
    DatabaseSettings settings;
    settings.path = (folder / "big.db").string();
    Database database(settings);
    SqliteLeaderboardStore boards(database);
    // This upload creates the board's row, whose id the fill statement looks up with its
    // subselect. It has to come first and be the only board in the file.
    boards.Upload({kBoard, "p0", 1, "seed-device-0123456789", 0});
    // The recursion yields i = 1 to entries, named p1 upwards, with scores from 10 to 100009.
    // Together with p0 the board holds entries + 1 rows.
    const std::string fill =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(entries) +
        ") INSERT INTO entries (board_id, name, score, date_ms, owner_salt, owner_hash, skeleton, created_ms)"
        " SELECT (SELECT id FROM boards), 'p' || i, 10 + abs(random() % 100000), i, randomblob(16),"
        " randomblob(32), 'p' || i, i FROM n";
    database.Write([&](SqliteConnection& db) {
      db.Exec(fill.c_str());
      // The counts the server keeps with every change, made here for the rows written above.
      db.Exec("DELETE FROM rank_counts");
      // Each string fills two columns, the level and the score's bucket on it, with buckets 256
      // times wider per level. A score of 70000 falls into bucket 70000 on level 0, 273 on level
      // 1, 1 on level 2 and 0 on level 3.
      for (const char* level : {"0, score", "1, score >> 8", "2, score >> 16", "3, score >> 24"}) {
        const std::string count = std::string("INSERT INTO rank_counts SELECT board_id, ") + level +
                                  ", COUNT(*) FROM entries GROUP BY 1, 2, 3";
        db.Exec(count.c_str());
      }
    });
    // A linear congruential generator with a fixed start, so each run asks for the same sequence
    // of players. Its low bits repeat quickly, so the top 31 are used; the result is a name from
    // p1 to p followed by entries, which the fill has written.
    std::uint64_t next = 12345;
    for (auto _ : state) {
      next = next * 6364136223846793005ull + 1442695040888963407ull;
      const std::string name = "p" + std::to_string(1 + (next >> 33) % static_cast<std::uint64_t>(entries));
      const BoardSnapshot cut = boards.ReadTop(kBoard, 10, name);
      if (cut.entries.size() < 10) state.SkipWithError("short board");
      benchmark::DoNotOptimize(cut.entries.back().rank);
    }
    state.SetItemsProcessed(state.iterations());
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ReadTopAroundAPlayer)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
