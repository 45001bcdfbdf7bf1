/*
 * Tests the leaderboard without a network: a board kept in a JSON file, the client that puts
 * requests to a back end, and the file that holds the device secret. The client tests place the
 * file board behind the client and mostly go through the same steps: ask, let the worker finish
 * with WaitIdle, then call Drain, which runs the handlers on the test's own thread. A lower score
 * is the better one. Trace sinks are global, so the client fixture clears its sink when a test
 * ends.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "engine/core/MainThreadQueue.h"
#include "engine/scene/Trace.h"
#include "sdk/leaderboard/DeviceSecret.h"
#include "sdk/leaderboard/FileLeaderboardBackend.h"
#include "sdk/leaderboard/LeaderboardClient.h"
#include "tests/sdk/TempFolder.h"

namespace sky::sdk {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Keeps the order of the entries, so the comparisons below check that too.
std::vector<std::pair<std::string, int>> Scores(const std::vector<LeaderboardEntry>& entries) {
  std::vector<std::pair<std::string, int>> out;
  for (const auto& e : entries) out.emplace_back(e.username, e.score);
  return out;
}

TEST(FileLeaderboardBackendTest, KeepsOneBestEntryPerNameAndWritesUploadsBackToTheFile) {
  TempFolder folder;
  const std::string file = folder / "board.json";
  WriteFile(file, R"([{"name": "ann", "score": 90}, {"name": "bob", "score": 75}])");
  FileLeaderboardBackend board;
  std::string error;
  ASSERT_TRUE(board.Open(file, error)) << error;

  struct Upload {
    const char* name;
    int score;
  };
  for (const Upload u : {Upload{"ann", 95}, Upload{"bob", 60}, Upload{"cy", 120}, Upload{"Ann", 10}}) {
    // ok also comes back for ann's 95, which is not kept: it says that the upload was valid, not
    // that it changed the board.
    const auto result = board.Upload({kKey, u.name, u.score, {}, {}});
    EXPECT_TRUE(result.ok) << u.name << ": " << result.error;
  }
  // ann's slower time is not kept; bob's faster one replaces his; names are case-sensitive.
  const std::vector<std::pair<std::string, int>> expected = {{"ann", 90}, {"bob", 60}, {"cy", 120}, {"Ann", 10}};
  // Rows stay in the order in which the names first came. The file board does not sort by score,
  // or Ann's 10 would be first.
  EXPECT_EQ(Scores(board.Fetch(kKey).entries), expected);

  // A second board reads the same file while the first is still open, so each upload must already
  // have been written, with no separate save.
  FileLeaderboardBackend reopened;
  ASSERT_TRUE(reopened.Open(file, error)) << error;
  EXPECT_EQ(Scores(reopened.Fetch(kKey).entries), expected);
}

// This board is never opened on a file and works in memory alone.
TEST(FileLeaderboardBackendTest, RefusesUploadsTheServerWouldRefuse) {
  FileLeaderboardBackend board;
  for (const auto& [name, score] : std::vector<std::pair<std::string, int>>{
           {"", 10}, {std::string(33, 'x'), 10}, {" ann", 10}, {"ann", -1}, {"ann", 2'000'000'001}}) {
    EXPECT_FALSE(board.Upload({kKey, name, score, {}, {}}).ok) << name << " " << score;
  }
  // Both values lie exactly on their limits, 32 characters and 2'000'000'000, and are taken. The
  // single entry counted below is this one, so the refused uploads left nothing.
  EXPECT_TRUE(board.Upload({kKey, std::string(32, 'x'), 2'000'000'000, {}, {}}).ok);
  EXPECT_EQ(board.entries().size(), 1u);
}

TEST(FileLeaderboardBackendTest, AMalformedFileIsRefusedWithTheFileThePlaceAndWhatWasExpected) {
  struct Case {
    const char* text;
    const char* where;
  };
  // The place is the index and field of the first fault, or "at the top" when the file is no
  // array. 3000000000 is a whole number but does not fit a 32-bit int, so it must be refused
  // before it is narrowed to one.
  const Case cases[] = {
      {R"({"name": "ann", "score": 3})", "at the top"},
      {R"([{"name": "ann", "score": 3}, 7])", "[1]"},
      {R"([{"score": 3}])", "[0].name"},
      {R"([{"name": "ann", "score": "3"}])", "[0].score"},
      {R"([{"name": "ann", "score": 2.5}])", "[0].score"},
      {R"([{"name": "ann", "score": 3000000000}])", "[0].score"},
      {R"([{"name": "ann", "score": 3})", "not valid JSON"},
      {R"([{"name": "ann", "score": 3e99999}])", "not valid JSON"},  // a number beyond any range
  };
  TempFolder folder;
  const std::string file = folder / "bad.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile(file, c.text);
    // Starts with one entry, so the test can tell that a failed Open leaves the old board and does
    // not empty it.
    FileLeaderboardBackend board({{"kept", 1}});
    std::string error;
    EXPECT_FALSE(board.Open(file, error));
    EXPECT_NE(error.find(file), std::string::npos) << error;
    EXPECT_NE(error.find(c.where), std::string::npos) << error;
    EXPECT_EQ(board.entries().size(), 1u) << "nothing half-loaded";
  }
  FileLeaderboardBackend empty;
  std::string error;
  EXPECT_TRUE(empty.Open(folder / "none-yet.json", error)) << "a missing file is an empty board";
}

class LeaderboardClientTest : public ::testing::Test {
 protected:
  // The sinks capture locals of the test body by reference. Clearing here also covers a test that
  // a failed ASSERT ended early, and it comes before the members, the client among them, are
  // destroyed.
  ~LeaderboardClientTest() override { Trace::SetSink(nullptr); }
  // The client uses the queue and online_, so it is declared after them and destroyed first.
  MainThreadQueue mainThread_;
  bool online_ = true;
  LeaderboardClient client_{std::make_unique<FileLeaderboardBackend>(std::vector<LeaderboardEntry>{{"ann", 90}}),
                            mainThread_, [this] { return online_; }};
};

TEST_F(LeaderboardClientTest, HandlersRunOnlyWhenTheMainThreadDrainsItsQueue) {
  std::vector<std::string> trace;
  Trace::SetSink([&](const std::string& kind, const nlohmann::json& f) {
    if (kind == "leaderboard") trace.push_back(f["op"].get<std::string>() + " " + f["status"].get<std::string>());
  });
  bool uploaded = false;
  std::vector<LeaderboardEntry> got;
  std::thread::id ranOn;
  // The fetch is queued behind the upload without waiting for it, so finding bob in its answer
  // shows that the second request ran after the first.
  client_.UploadNewEntry(kKey, "bob", 60, [&](bool ok) { uploaded = ok; });
  client_.GetEntries(kKey, [&](std::vector<LeaderboardEntry> entries) {
    got = std::move(entries);
    ranOn = std::this_thread::get_id();
  });
  client_.WaitIdle();
  EXPECT_FALSE(uploaded);
  EXPECT_TRUE(got.empty()) << "the worker is done, but handlers wait for the main thread";
  mainThread_.Drain();
  EXPECT_TRUE(uploaded);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(Scores(got), (std::vector<std::pair<std::string, int>>{{"ann", 90}, {"bob", 60}}))
      << "requests run in order";
  // Both results come after both "sent" lines because they are traced at the Drain. Traced by the
  // worker, "upload ok" could come before "fetch sent".
  EXPECT_EQ(trace, (std::vector<std::string>{"upload sent", "fetch sent", "upload ok", "fetch ok"}));
}

TEST_F(LeaderboardClientTest, WithoutNetworkOnlyTheErrorHandlerRunsAndTheBoardIsUntouched) {
  online_ = false;
  bool entriesCalled = false;
  std::string error;
  client_.GetEntries(kKey, [&](std::vector<LeaderboardEntry>) { entriesCalled = true; },
                     [&](const std::string& why) { error = why; });
  client_.UploadNewEntry(kKey, "bob", 60);
  // No WaitIdle here: without network the failure is due at the very next Drain.
  mainThread_.Drain();
  EXPECT_FALSE(entriesCalled);
  EXPECT_FALSE(error.empty());
  online_ = true;
  client_.GetEntries(kKey, [&](std::vector<LeaderboardEntry> entries) { EXPECT_EQ(entries.size(), 1u); });
  mainThread_.Drain();
}

TEST_F(LeaderboardClientTest, AGhostIsAskedForOnlyWhereTheBoardKeepsGhostsAndComesAtAFrame) {
  std::vector<std::string> trace;
  Trace::SetSink([&](const std::string& kind, const nlohmann::json& f) {
    if (kind == "leaderboard") trace.push_back(f["op"].get<std::string>() + " " + f["status"].get<std::string>());
  });
  int calls = 0;
  nlohmann::json got;
  std::string error;
  const auto ask = [&](int rank) {
    client_.GetGhost(kKey, rank, [&](nlohmann::json track) {
      ++calls;
      got = std::move(track);
    }, [&](const std::string& why) { error = why; });
  };
  // A board without ghosts is not asked at all: nothing in the trace, no handler.
  ask(1);
  client_.WaitIdle();
  mainThread_.Drain();
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(error.empty());

  // The cast holds because the fixture built the client with this type of back end. The worker is
  // idle at this point, so the board can be changed directly.
  auto& board = static_cast<FileLeaderboardBackend&>(client_.backend());
  board.KeepGhost(1, {{"ghost", 1}, {"samples", nlohmann::json::array()}});
  ask(1);
  client_.WaitIdle();
  EXPECT_EQ(calls, 0) << "the answer waits for the main thread";
  mainThread_.Drain();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got["ghost"], 1);
  ask(2);  // no ghost there: only the error handler
  mainThread_.Drain();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(error, "no ghost for rank 2");
  online_ = false;
  // Cleared so that the message left from rank 2 cannot pass for the new failure.
  error.clear();
  ask(1);
  mainThread_.Drain();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(error.empty()) << "without network the request fails";
  // Three pairs for four calls: the first was not sent at all, while the one without network is
  // still traced as sent before it fails.
  EXPECT_EQ(trace, (std::vector<std::string>{"ghost sent", "ghost ok", "ghost sent", "ghost failed", "ghost sent", "ghost failed"}));
}

TEST_F(LeaderboardClientTest, NoHandlerRunsAfterTheClientIsGone) {
  MainThreadQueue queue;
  bool called = false;
  {
    // A client of its own, not the fixture's, so that it can be destroyed while its queue lives
    // on.
    LeaderboardClient client(std::make_unique<FileLeaderboardBackend>(), queue);
    client.GetEntries(kKey, [&](std::vector<LeaderboardEntry>) { called = true; });
    // Makes sure the answer is already waiting in the queue when the client goes, which is the
    // case this test is about.
    client.WaitIdle();
  }
  queue.Drain();
  EXPECT_FALSE(called);
}

TEST(DeviceSecretTest, IsMadeOnceKeptInAFileOnlyTheUserCanReadAndRenewedWhenDamaged) {
  TempFolder folder;
  const std::string file = folder / "device-secret";
  std::string error, warning;
  const std::string secret = DeviceSecret::LoadOrCreate(file, error, warning);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_TRUE(DeviceSecret::LooksValid(secret));
  // The second call has to read the file: a newly made secret would differ.
  EXPECT_EQ(DeviceSecret::LoadOrCreate(file, error, warning), secret);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask leaves the permission bits, and 0600 is read and write for the owner and nothing for
  // group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(DeviceSecret::Generate(), secret);

  WriteFile(file, "not a secret");
  const std::string fresh = DeviceSecret::LoadOrCreate(file, error, warning);
  EXPECT_TRUE(DeviceSecret::LooksValid(fresh));
  EXPECT_NE(fresh, secret);
  // The file is the secret and one line end, so a reader has to strip the end before using it.
  EXPECT_EQ(ReadFile(file), fresh + "\n");
  EXPECT_FALSE(warning.empty()) << "the damaged file is set aside, with a warning";
}

}  // namespace
}  // namespace sky::sdk
