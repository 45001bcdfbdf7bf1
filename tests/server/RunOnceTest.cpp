// Uploads that name a run, through the real service on loopback: a run is stored at most once
// per device however often it is sent, one after another or at the same moment, its repeats
// get the first answer again and leave the board's tag alone; a run of the wrong shape is a 400;
// a file from before runs takes them.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/Database.h"
#include "server/SqliteConnection.h"
#include "server/SqliteLeaderboardStore.h"
#include "tests/server/TestServer.h"

namespace skyserver {
namespace {

using Json = nlohmann::json;
using test::TestServer;

const std::string kDevice = "device-run-0123456789";
const std::string kOtherDevice = "device-other-0123456789";

sky::sdk::HttpResult Send(const TestServer& server, const Json& body) {
  return server.client.PostJson(server.EntriesUrl(), body.dump());
}

Json RunUpload(const std::string& name, int score, const std::string& run, const std::string& device = kDevice) {
  return {{"name", name}, {"score", score}, {"device", device}, {"run", run}};
}

std::string Tag(const TestServer& server) {
  const sky::sdk::HttpResult fetched = server.client.Get(server.EntriesUrl());
  const std::string* tag = fetched.FindHeader("ETag");
  return tag ? *tag : std::string();
}

Json Board(const TestServer& server) { return Json::parse(server.client.Get(server.EntriesUrl()).body); }

TEST(RunOnceTest, ARepeatedRunGetsItsFirstAnswerAndChangesNothing) {
  TestServer server;
  const sky::sdk::HttpResult first = Send(server, RunUpload("Ana", 125, "5eed-1"));
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(Json::parse(first.body)["outcome"], "created");
  const std::string tag = Tag(server);

  for (int repeat = 0; repeat < 3; ++repeat) {
    const sky::sdk::HttpResult again = Send(server, RunUpload("Ana", 125, "5eed-1"));
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, first.body) << "a repeat answers what the first try did";
  }
  EXPECT_EQ(Tag(server), tag) << "a repeat does not change the board";

  // A better time is another run; the first run sent once more still answers as the first time,
  // though the name's best has moved on since.
  const sky::sdk::HttpResult better = Send(server, RunUpload("Ana", 100, "5eed-2"));
  EXPECT_EQ(Json::parse(better.body)["outcome"], "improved");
  const std::string betterTag = Tag(server);
  EXPECT_NE(betterTag, tag);
  EXPECT_EQ(Send(server, RunUpload("Ana", 125, "5eed-1")).body, first.body);
  EXPECT_EQ(Tag(server), betterTag);

  // Runs are the device's own: another device's run of the same id is its own upload (here a
  // name it may not take), and the same run on another board is stored there.
  const sky::sdk::HttpResult others = Send(server, RunUpload("Bo", 90, "5eed-1", kOtherDevice));
  EXPECT_EQ(others.body, (Json{{"name", "Bo"}, {"score", 90}, {"outcome", "created"}}.dump()));
  EXPECT_EQ(Send(server, RunUpload("Ana", 90, "5eed-3", kOtherDevice)).status, 409);
  const std::string otherBoard = Json{{"name", "Ana"}, {"score", 125}, {"device", kDevice}, {"run", "5eed-1"}}.dump();
  const sky::sdk::HttpResult elsewhere = server.client.PostJson(server.EntriesUrl(test::Key('c')), otherBoard);
  EXPECT_EQ(Json::parse(elsewhere.body)["outcome"], "created");

  const Json board = Board(server);
  ASSERT_EQ(board.size(), 2u);
  EXPECT_EQ(board[0]["name"], "Bo");
  EXPECT_EQ(board[1]["name"], "Ana");
  EXPECT_EQ(board[1]["score"], 100);
}

TEST(RunOnceTest, ARefusedRunIsJudgedAgainWhenRepeated) {
  TestServer server;
  ASSERT_EQ(Send(server, RunUpload("Ana", 125, "a-1", kOtherDevice)).status, 200);
  // Refused for the name: nothing is stored under the run, so once the name is free the same
  // run is taken.
  ASSERT_EQ(Send(server, RunUpload("Ana", 120, "b-1")).status, 409);
  ASSERT_TRUE(server.app().leaderboards().RemoveName(test::Key(), "Ana"));
  const sky::sdk::HttpResult taken = Send(server, RunUpload("Ana", 120, "b-1"));
  EXPECT_EQ(taken.status, 200);
  EXPECT_EQ(Json::parse(taken.body)["outcome"], "created");
}

TEST(RunOnceTest, RacingCopiesOfOneRunAreStoredOnce) {
  ServerSettings settings = TestServer::DefaultSettings();
  settings.router.perDevice = {0, 1};  // one device sends them all
  TestServer server(settings);
  ASSERT_EQ(Send(server, RunUpload("Ana", 300, "0-1")).status, 200);
  const std::string tag = Tag(server);
  const auto version = [](const std::string& etag) { return std::stoll(etag.substr(etag.rfind('-') + 1)); };

  // Each run is sent by 12 threads at once: one of the copies improves the time, and every
  // copy must say so (a second application would answer "kept").
  constexpr int kThreads = 12;
  constexpr int kRuns = 10;
  std::vector<std::vector<std::string>> answers(kRuns, std::vector<std::string>(kThreads));
  for (int run = 0; run < kRuns; ++run) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        sky::sdk::HttpTransport client;
        const std::string body = RunUpload("Ana", 200 - run, "0-" + std::to_string(run + 2)).dump();
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        const sky::sdk::HttpResult answer = client.PostJson(server.EntriesUrl(), body);
        answers[run][t] = std::to_string(answer.status) + " " + answer.body;
      });
    }
    for (auto& thread : threads) thread.join();
  }
  for (int run = 0; run < kRuns; ++run) {
    const Json expected = {{"name", "Ana"}, {"score", 200 - run}, {"outcome", "improved"}};
    for (const std::string& answer : answers[run]) EXPECT_EQ(answer, "200 " + expected.dump()) << "run " << run;
  }
  EXPECT_EQ(version(Tag(server)), version(tag) + kRuns) << "each run changed the board once";
  const Json board = Board(server);
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0]["score"], 200 - (kRuns - 1));
}

TEST(RunOnceTest, ARunOfAnyOtherShapeIsRefusedNamingTheMember) {
  TestServer server;
  struct Case {
    const char* what;
    Json run;
  };
  const Case cases[] = {{"empty", ""},
                        {"41 characters", std::string(41, 'a')},
                        {"upper-case hex", "5EED-1"},
                        {"beyond f", "5eed-g"},
                        {"a space", "5eed 1"},
                        {"a number", 12},
                        {"null", nullptr}};
  for (const Case& c : cases) {
    Json body = RunUpload("Ana", 125, "");
    body["run"] = c.run;
    const sky::sdk::HttpResult answer = Send(server, body);
    EXPECT_EQ(answer.status, 400) << c.what;
    EXPECT_EQ(Json::parse(answer.body)["field"], "run") << c.what;
  }
  EXPECT_EQ(Send(server, RunUpload("Ana", 125, std::string(40, '-'))).status, 200) << "40 characters";
  EXPECT_EQ(Board(server).size(), 1u);
}

TEST(RunOnceTest, AFileFromBeforeRunsTakesThem) {
  test::TempFolder folder;
  const std::string key = test::Key();
  DatabaseSettings settings;
  settings.path = folder.File("board.db");
  {
    Database database(settings);
    SqliteLeaderboardStore store(database);
    ASSERT_EQ(store.Upload({key, "Ana", 125, kDevice, 1000}).outcome, UploadOutcome::Created);
  }
  {
    // The tables as the server before runs left them.
    SqliteConnection db(settings.path, 1000);
    db.Exec("DROP TABLE runs");
    db.Exec("PRAGMA user_version = 1");
  }
  Database database(settings);
  SqliteLeaderboardStore store(database);
  UploadRequest upload{key, "Ana", 100, kDevice, 2000};
  upload.run = "1-1";
  EXPECT_EQ(store.Upload(upload).outcome, UploadOutcome::Improved);
  upload.score = 90;  // a changed body under a stored run is still that run
  const UploadResult repeated = store.Upload(upload);
  EXPECT_EQ(repeated.outcome, UploadOutcome::Improved);
  EXPECT_EQ(repeated.bestScore, 100);
  EXPECT_EQ(store.ReadBoard(key).entries.at(0).score, 100);
}

}  // namespace
}  // namespace skyserver
