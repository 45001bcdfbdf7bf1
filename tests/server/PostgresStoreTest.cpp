// The PostgreSQL store on a real cluster made for this test: the guarantees every store keeps,
// and three skyhop-server processes on one database under racing uploads and name claims.
// Skipped, saying why, where PostgreSQL is not installed.
#include "server/PostgresLeaderboardStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/net/HttpTransport.h"
#include "server/PostgresEventStore.h"
#include "tests/server/ChildServer.h"
#include "tests/server/PostgresCluster.h"
#include "tests/server/StoreRunChecks.h"

namespace skyserver {
namespace {

using Json = nlohmann::json;
using test::ChildServer;

// Exercises PostgresLeaderboardStore directly through a PostgresPool, and in the last test through
// server processes that share one database. Each test declares its own PostgresCluster first, so
// pools, stores and servers are destroyed before the cluster they talk to. The skip check comes
// next, because a cluster that did not start has no URL to connect to. Upload times are passed in
// by the direct tests instead of read from a clock, which makes ties and recency predictable.
const std::string kBoard(64, 'd');
const std::string kDeviceA = "device-a-0123456789";
const std::string kDeviceB = "device-b-0123456789";

// Builds a request without a run or an admitNewName callback; tests that need either fill in an
// UploadRequest themselves. Calls that leave out nowMs share the time 1000, so pass it where the
// order of dates matters.
UploadResult Put(LeaderboardStore& store, const std::string& name, std::int64_t score,
                 const std::string& device, std::int64_t nowMs = 1000) {
  return store.Upload({kBoard, name, score, device, nowMs});
}

// Follows the board version as a count of real changes: 1 when Ana is created, 2 when she
// improves, still 2 after the refused uploads, 4 after two more names, and 5 after one removal. A
// refusal that moved the version would break the later expectations.
TEST(PostgresStoreTest, KeepsTheGuaranteesOfEveryStore) {
  test::PostgresCluster cluster;
  if (!cluster.skipReason().empty()) GTEST_SKIP() << cluster.skipReason();
  PostgresPool pool(cluster.url());
  std::string instance;
  {
    PostgresLeaderboardStore store(pool);
    instance = store.instanceId();
    EXPECT_FALSE(instance.empty());
    EXPECT_EQ(store.BoardVersion(kBoard), 0);
    EXPECT_EQ(Put(store, "Ana", 120, kDeviceA).outcome, UploadOutcome::Created);
    // Lower scores are better: 130 does not replace 120, while 100 below does.
    EXPECT_EQ(Put(store, "Ana", 130, kDeviceA).outcome, UploadOutcome::Kept);
    EXPECT_EQ(store.BoardVersion(kBoard), 1) << "a kept score changes nothing";
    const UploadResult improved = Put(store, "Ana", 100, kDeviceA, 2000);
    EXPECT_EQ(improved.outcome, UploadOutcome::Improved);
    EXPECT_EQ(improved.bestScore, 100);
    EXPECT_EQ(store.BoardVersion(kBoard), 2);
    // The same name, another case, a hidden zero-width space, and a Cyrillic letter in place of
    // the Latin A all count as Ana's name. A score of 5 would beat hers, so the refusal can come
    // only from who owns the name.
    for (const std::string& lookAlike : {std::string("Ana"), std::string("ana"), std::string("A\u200Bna"),
                                         std::string("\u0410na")}) {
      EXPECT_EQ(Put(store, lookAlike, 5, kDeviceB).outcome, UploadOutcome::NameTaken) << lookAlike;
    }
    UploadRequest refused{kBoard, "Bo", 90, kDeviceB, 3000};
    // Bo is a free name with a valid score; the callback's answer of 4 is what turns it away.
    refused.admitNewName = [] { return 4; };
    EXPECT_EQ(store.Upload(refused).outcome, UploadOutcome::TooManyNewNames);
    // The later date is uploaded first on purpose. Equal scores must rank by the time in the
    // request, not by the order in which rows were inserted.
    EXPECT_EQ(Put(store, "late50", 50, kDeviceB, 5000).outcome, UploadOutcome::Created);
    EXPECT_EQ(Put(store, "early50", 50, kDeviceB, 4000).outcome, UploadOutcome::Created);
    EXPECT_EQ(store.BoardVersion(kBoard), 4);

    const BoardSnapshot board = store.ReadBoard(kBoard);
    EXPECT_EQ(board.version, 4);
    ASSERT_EQ(board.entries.size(), 3u);
    EXPECT_EQ(board.entries[0].name, "early50");
    EXPECT_EQ(board.entries[1].name, "late50");
    EXPECT_EQ(board.entries[2].name, "Ana");
    EXPECT_EQ(board.entries[2].rank, 3);
    // late50 carries the newest time, 5000, although early50 was the last one inserted.
    EXPECT_EQ(store.RecentNames(kBoard, 1).at(0).name, "late50");

    EXPECT_TRUE(store.RemoveName(kBoard, "late50"));
    EXPECT_FALSE(store.RemoveName(kBoard, "late50"));
    EXPECT_EQ(store.BoardVersion(kBoard), 5);
    // Reaching ADD_FAILURE means that nothing was thrown. The error must also point the operator
    // to pg_dump.
    try {
      store.Backup("/tmp/skyhop.dump");
      ADD_FAILURE() << "a PostgreSQL backup is pg_dump's";
    } catch (const PostgresError& error) {
      EXPECT_NE(std::string(error.what()).find("pg_dump"), std::string::npos) << error.what();
    }
    PostgresEventStore events(pool);
    events.Append({{"level_up", {{"level", 3}}, 1000}, {"level_up", {}, 2000}}, 5000);
    EXPECT_EQ(events.Count(), 2);
  }
  // Another server starting on the same database: the same tags, the same versions.
  PostgresLeaderboardStore again(pool);
  // The id has to be kept in the database: one made afresh by each store object would differ here.
  EXPECT_EQ(again.instanceId(), instance);
  EXPECT_EQ(again.BoardVersion(kBoard), 5);
  // Ownership and best score also carry over: device A still holds Ana, and 90 beats the stored
  // 100.
  EXPECT_EQ(Put(again, "Ana", 90, kDeviceA).outcome, UploadOutcome::Improved);

  // A run is applied once: its repeat, even with another score, gets the first result.
  UploadRequest withRun{kBoard, "Cy", 200, kDeviceA, 6000};
  withRun.run = "c-1";
  EXPECT_EQ(again.Upload(withRun).outcome, UploadOutcome::Created);
  const std::int64_t version = again.BoardVersion(kBoard);
  // 150 would improve on 200 if it were applied. The repeat must instead answer Created with 200
  // and leave the version alone.
  withRun.score = 150;
  const UploadResult repeated = again.Upload(withRun);
  EXPECT_EQ(repeated.outcome, UploadOutcome::Created);
  EXPECT_EQ(repeated.bestScore, 200);
  EXPECT_EQ(again.BoardVersion(kBoard), version);
}

TEST(PostgresStoreTest, KeepsTheRunUploadedWithAnEntry) {
  test::PostgresCluster cluster;
  if (!cluster.skipReason().empty()) GTEST_SKIP() << cluster.skipReason();
  PostgresPool pool(cluster.url());
  PostgresLeaderboardStore store(pool);
  test::CheckRunsAreKeptWithTheirEntries(store, kBoard);
}

TEST(PostgresStoreTest, ACutBoardHasTheBestRowsThenTheNamesOwnEntryWithItsRank) {
  test::PostgresCluster cluster;
  if (!cluster.skipReason().empty()) GTEST_SKIP() << cluster.skipReason();
  PostgresPool pool(cluster.url());
  PostgresLeaderboardStore store(pool);
  // Gives p0 to p5 the scores 100 to 105 with rising times. Once "late" ties p4 at 104 with a
  // later time, the full order is p0, p1, p2, p3, p4, late, p5, so late has rank 6 and p5 rank 7.
  for (int i = 0; i < 6; ++i) {
    const std::string device = "device-" + std::to_string(i) + "-0123456789";
    ASSERT_EQ(store.Upload({kBoard, "p" + std::to_string(i), 100 + i, device, 1000 + i}).outcome,
              UploadOutcome::Created);
  }
  // An equal score reached later ranks after.
  ASSERT_EQ(Put(store, "late", 104, kDeviceA, 5000).outcome, UploadOutcome::Created);
  const auto names = [](const BoardSnapshot& snapshot) {
    std::vector<std::pair<std::string, int>> listed;
    for (const StoredEntry& entry : snapshot.entries) listed.emplace_back(entry.name, entry.rank);
    return listed;
  };
  using Listed = std::vector<std::pair<std::string, int>>;
  // The extra entry keeps its rank on the whole board, 7, not its position in the cut list, 3.
  EXPECT_EQ(names(store.ReadTop(kBoard, 2, "p5")), (Listed{{"p0", 1}, {"p1", 2}, {"p5", 7}}));
  EXPECT_EQ(names(store.ReadTop(kBoard, 2, "late")), (Listed{{"p0", 1}, {"p1", 2}, {"late", 6}}));
  // p1 is already among the best two, so it is not listed a second time; an unknown name adds
  // nothing.
  EXPECT_EQ(names(store.ReadTop(kBoard, 2, "p1")), (Listed{{"p0", 1}, {"p1", 2}}));
  EXPECT_EQ(names(store.ReadTop(kBoard, 2, "nobody")), (Listed{{"p0", 1}, {"p1", 2}}));
  EXPECT_EQ(store.ReadTop(kBoard, 2, "").version, store.BoardVersion(kBoard));
  // p1 exists on kBoard only, so the name must be looked up within the requested board.
  EXPECT_TRUE(store.ReadTop(std::string(64, 'e'), 2, "p1").entries.empty());
}

TEST(PostgresStoreTest, ADamagedIndexStopsTheStartNamingTheDatabaseAndTheWayBack) {
  test::PostgresCluster cluster;
  if (!cluster.skipReason().empty()) GTEST_SKIP() << cluster.skipReason();
  PostgresPool pool(cluster.url());
  std::string indexFile;
  {
    PostgresLeaderboardStore store(pool);  // checks the new database: no damage
    // 7 and 500 share no factor, so the 3000 entries spread evenly over the scores 1000 to 1499,
    // six to each. For example, i = 100 gives 700 % 500 = 200, hence 1200.
    for (int i = 0; i < 3000; ++i) Put(store, "runner" + std::to_string(i), 1000 + i * 7 % 500, kDeviceA);
    pool.Transaction([&](PostgresConnection& db) {
      // Writes the index pages out to their file. Crash recovery then starts from this point and
      // has no earlier log to replay over the damage.
      db.Exec("CHECKPOINT");
      // The path is relative to the cluster's data folder, which is why it is joined to
      // dataFolder() below.
      indexFile = db.Run("SELECT pg_relation_filepath('entries_by_rank')").Text(0, 0);
    });
  }
  // The cluster must be down while its file is changed: a running server could answer from its
  // cached pages or write them back over the damage.
  ASSERT_TRUE(cluster.Stop());
  {
    // Random bytes over index pages, as a failing disk leaves them.
    std::fstream file(cluster.dataFolder() + "/" + indexFile, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.good()) << indexFile;
    std::mt19937 random(5);
    // Starts at byte 16484, leaving the first two 8 KB pages and the head of the third untouched,
    // and ends at byte 41060.
    file.seekp(2 * 8192 + 100);
    for (int i = 0; i < 3 * 8192; ++i) file.put(static_cast<char>(random() & 0xFF));
  }
  ASSERT_TRUE(cluster.Start());
  // The restart keeps the same port and URL, but the old pool's connections ended with the stop,
  // so a new pool is used.
  PostgresPool reopened(cluster.url());
  try {
    PostgresLeaderboardStore store(reopened);
    ADD_FAILURE() << "started on a damaged index";
  } catch (const PostgresError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("damaged"), std::string::npos) << message;
    EXPECT_NE(message.find("127.0.0.1"), std::string::npos) << message;
    EXPECT_NE(message.find("pg_restore"), std::string::npos) << message;
  }
}

TEST(PostgresStoreTest, ThreeServersOnOneDatabaseLoseDuplicateAndDoubleOwnNothing) {
  test::PostgresCluster cluster;
  if (!cluster.skipReason().empty()) GTEST_SKIP() << cluster.skipReason();
  std::vector<std::unique_ptr<ChildServer>> servers;
  for (int i = 0; i < 3; ++i) {
    // Held by pointer, so a growing vector does not move a running ChildServer.
    servers.push_back(std::make_unique<ChildServer>(test::UnlimitedServerFlags(cluster.url())));
    ASSERT_GT(servers.back()->port(), 0)
        << "server " << i << " did not start: " << servers.back()->firstLine();
  }

  // 100 devices, 10 uploads each: 5 of their own names with falling scores, and 5 claims of
  // names that 4 devices want at the same moment. Each own upload names a run and is sent three
  // times, to three servers at once, as a device that lost the answers would send it again.
  struct Job {
    int device;
    std::string name;
    int score;
    std::string run;  ///< "" = none
  };
  constexpr int kCopies = 3;
  std::vector<Job> jobs;
  for (int device = 0; device < 100; ++device) {
    for (int i = 0; i < 5; ++i) {
      // i % 3 gives each device three own names, the first two used twice. Device 7 sends 4993 for
      // own7-0 at i = 0 and improves it to 4963 at i = 3, under runs 7-0 and 7-3.
      const Job own{device, "own" + std::to_string(device) + "-" + std::to_string(i % 3), 5000 - i * 10 - device,
                    std::to_string(device) + "-" + std::to_string(i)};
      // Copies sit side by side in the list, so different threads are likely to have them in
      // flight together.
      for (int copy = 0; copy < kCopies; ++copy) jobs.push_back(own);
      // Integer division puts four devices in a group: devices 4 to 7 all claim wanted5 to
      // wanted9. The 25 groups make 125 contested names.
      jobs.push_back({device, "wanted" + std::to_string((device / 4) * 5 + i), 3000 + device, ""});
    }
  }
  // Sized up front so that workers can write without a lock: each touches only the slot of a job
  // it took, and the results are read after the joins.
  std::vector<int> statuses(jobs.size(), 0);
  std::vector<std::string> answers(jobs.size());
  std::atomic<std::size_t> next{0};
  std::atomic<int> ready{0};
  constexpr int kThreads = 24;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      sky::sdk::HttpTransport client;
      // Together with the wait below, this holds the threads back until all 24 exist, so the race
      // does not start with a few of them alone.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      // The atomic increment hands each index to exactly one thread; an index past the end ends
      // that thread's loop.
      for (std::size_t i = next++; i < jobs.size(); i = next++) {
        const Job& job = jobs[i];
        Json body{{"name", job.name}, {"score", job.score},
                  {"device", "racing-device-" + std::to_string(job.device) + "-0123456789"}};
        if (!job.run.empty()) body["run"] = job.run;
        // Spreads one thread's successive jobs over the servers: thread 4 sends job 10 to server
        // 14 % 3 = 2.
        const sky::sdk::HttpResult answer = client.PostJson(servers[(i + t) % 3]->EntriesUrl(kBoard), body.dump());
        statuses[i] = answer.status;
        answers[i] = answer.body;
      }
    });
  }
  for (auto& worker : workers) worker.join();

  std::map<std::string, std::set<int>> owners;  // devices that got 200 for the name
  std::map<std::string, int> best;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    // 409 is the expected answer to a device that lost a name. Any other status, including a
    // failed request, stops the test.
    ASSERT_TRUE(statuses[i] == 200 || statuses[i] == 409) << jobs[i].name << ": " << statuses[i];
    if (statuses[i] != 200) continue;
    owners[jobs[i].name].insert(jobs[i].device);
    // emplace leaves an existing value alone and returns its slot, so the smaller score can be
    // kept. own0-0 ends at 4970, the lower of 5000 and 4970.
    auto [slot, inserted] = best.emplace(jobs[i].name, jobs[i].score);
    if (!inserted) slot->second = std::min(slot->second, jobs[i].score);
  }
  for (const auto& [name, devices] : owners) EXPECT_EQ(devices.size(), 1u) << name << " owned twice";
  EXPECT_EQ(owners.size(), 300u + 125u) << "every own name and every wanted name has an owner";

  // Every copy of a run answers what its first did: applied twice, a later copy would say "kept"
  // where the first said "created" or "improved".
  std::map<std::string, std::set<std::string>> runAnswers;
  for (std::size_t i = 0; i < jobs.size(); ++i)
    if (!jobs[i].run.empty()) runAnswers[jobs[i].run].insert(std::to_string(statuses[i]) + " " + answers[i]);
  // 100 devices with five runs each; contested claims carry no run and are left out.
  ASSERT_EQ(runAnswers.size(), 500u);
  for (const auto& [run, distinct] : runAnswers) {
    EXPECT_EQ(distinct.size(), 1u) << "run " << run << " answered differently: " << *distinct.begin() << " / "
                                   << *distinct.rbegin();
  }
  {
    PostgresPool pool(cluster.url());
    pool.Transaction([&](PostgresConnection& db) {
      // Looks at the table itself, since matching answers alone would not reveal a run stored
      // twice. The 1500 own uploads must leave 500 rows.
      EXPECT_EQ(db.Run("SELECT count(*) FROM runs").Int(0, 0), 500) << "each run stored once";
    });
  }

  // Every server serves the same board, with the same tag, once the notifications are in.
  sky::sdk::HttpTransport client;
  client.maxResponseBytes = 4u << 20;
  std::string etag;
  for (const auto& server : servers) {
    sky::sdk::HttpResult fetched;
    for (int wait = 0; wait < 100; ++wait) {
      fetched = client.Get(server->EntriesUrl(kBoard));
      const std::string* tag = fetched.FindHeader("ETag");
      // The first server is accepted at once and sets the tag. The others get up to 100 tries, 20
      // ms apart, to reach it.
      if (etag.empty() || (tag && *tag == etag)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fetched.IsSuccess()) << fetched.error;
    const std::string* tag = fetched.FindHeader("ETag");
    ASSERT_NE(tag, nullptr);
    if (etag.empty()) etag = *tag;
    EXPECT_EQ(*tag, etag) << "the servers disagree on the board's version";
    const Json board = Json::parse(fetched.body);
    // Equal sizes, no repeated name and each name known to `best` together prove that the board
    // holds exactly the accepted names.
    ASSERT_EQ(board.size(), best.size());
    std::set<std::string> seen;
    for (const Json& entry : board) {
      const std::string name = entry["name"];
      EXPECT_TRUE(seen.insert(name).second) << name << " twice";
      // Must come before best[name], which would otherwise insert a zero score for an unknown
      // name.
      ASSERT_EQ(best.count(name), 1u) << name;
      EXPECT_EQ(entry["score"].get<int>(), best[name]) << name;
    }
  }
}

}  // namespace
}  // namespace skyserver
