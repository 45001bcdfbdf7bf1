// The operator's commands through the real executable, next to a running server on the same
// file: the recent names, removing one (the running server's board and ETag follow), an online
// backup that opens as a database, and a damaged file that the server refuses to start on.
#include "server/OperatorCommands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "sdk/net/HttpTransport.h"
#include "server/CommandLine.h"
#include "tests/server/ChildServer.h"
#include "tests/server/TempFolder.h"

namespace skyserver {
namespace {

using test::ChildServer;
using test::RunServerCommand;
using Json = nlohmann::json;

// Checks the command-line parser in process, then drives the executable as a separate process. The
// process tests share one path: seed a database in a temporary folder through a ChildServer over
// HTTP, run a one-off command against the same file with RunServerCommand, then judge it by exit
// status, printed text and what a server answers afterwards. The scopes around ChildServer matter,
// because they decide whether a command meets a live server or a file left behind by a killed one.
// The 64-character kBoard passes as a board key where "not-a-key" does not.
const std::string kBoard(64, 'd');

TEST(OperatorCommandsTest, FlagsNeedTheirBoardAndOneActionAtATime) {
  struct Case {
    std::vector<std::string> arguments;
    // Compared for accepted rows only; in a rejected row the value has no effect.
    OperatorAction action;
    bool ok;
  };
  // Each rejected row breaks one rule: an action on names without a board, a malformed key, a
  // count of zero, a board with no action, two actions together, or a burst of zero.
  const Case cases[] = {
      {{"--remove", "junk", "--board", kBoard}, OperatorAction::Remove, true},
      {{"--recent", "20", "--board", kBoard}, OperatorAction::RecentNames, true},
      {{"--backup", "copy.db", "--db", "live.db"}, OperatorAction::Backup, true},
      {{"--remove", "junk"}, OperatorAction::Remove, false},
      {{"--recent", "20", "--board", "not-a-key"}, OperatorAction::RecentNames, false},
      {{"--recent", "0", "--board", kBoard}, OperatorAction::RecentNames, false},
      {{"--board", kBoard}, OperatorAction::None, false},
      {{"--remove", "a", "--backup", "b", "--board", kBoard}, OperatorAction::Remove, false},
      {{"--name-rate", "0.5", "--name-burst", "4"}, OperatorAction::None, true},
      {{"--name-burst", "0"}, OperatorAction::None, false},
  };
  for (const Case& c : cases) {
    const CommandLineResult parsed = ParseCommandLine(c.arguments);
    EXPECT_EQ(parsed.error.empty(), c.ok) << c.arguments[0] << " " << parsed.error;
    if (c.ok) {
      EXPECT_EQ(parsed.operatorRequest.action, c.action) << c.arguments[0];
    }
  }
  // 0.5 has an exact binary representation, so comparing the parsed rate with plain equality is
  // sound.
  const CommandLineResult rates = ParseCommandLine({"--name-rate", "0.5", "--name-burst", "4"});
  EXPECT_EQ(rates.settings.router.newNamesPerAddress.ratePerSecond, 0.5);
  EXPECT_EQ(rates.settings.router.newNamesPerAddress.burst, 4);
}

TEST(OperatorCommandsTest, RecentNamesAndRemovalReachTheRunningServer) {
  test::TempFolder temp;
  const std::string database = temp.File("board.db");
  ChildServer server(test::UnlimitedServerFlags(database));
  ASSERT_GT(server.port(), 0);
  sky::sdk::HttpTransport client;
  const auto upload = [&](const std::string& name, const std::string& device) {
    const std::string body = Json{{"name", name}, {"score", 100}, {"device", device}}.dump();
    return client.PostJson(server.EntriesUrl(), body).status;
  };
  ASSERT_EQ(upload("Ana", "device-ana-0123456789"), 200);
  // U+200B is a zero-width space: the stored name looks like "junk1" on screen but is a different
  // string.
  ASSERT_EQ(upload("junk\u200B1", "device-junk-0123456789"), 200);
  const auto before = client.Get(server.EntriesUrl());
  // The tag is reached through a pointer obtained from `before`, so keep that result in scope
  // until the polling loop below has used it.
  const std::string* etag = before.FindHeader("ETag");
  ASSERT_NE(etag, nullptr);

  const auto recent = RunServerCommand({"--db", database, "--recent", "5", "--board", kBoard});
  ASSERT_EQ(recent.exitStatus, 0) << recent.output;
  // Newest first; the invisible character shows in the quoted name.
  const std::size_t junk = recent.output.find("\"junk\\u200b1\"");
  const std::size_t ana = recent.output.find("\"Ana\"");
  // Both positions are checked before they are compared: npos is the largest size_t, so a missing
  // "Ana" would otherwise satisfy the EXPECT_LT.
  ASSERT_NE(junk, std::string::npos) << recent.output;
  ASSERT_NE(ana, std::string::npos) << recent.output;
  EXPECT_LT(junk, ana);

  // The quoted form, as listed, is accepted.
  const auto removed =
      RunServerCommand({"--db", database, "--remove", "\"junk\\u200b1\"", "--board", kBoard});
  EXPECT_EQ(removed.exitStatus, 0) << removed.output;
  // This time the name is given with the raw character. Its entry is already gone, so the command
  // has to report failure instead of a second success.
  const auto again = RunServerCommand({"--db", database, "--remove", "junk\u200B1", "--board", kBoard});
  EXPECT_EQ(again.exitStatus, 1) << again.output;
  EXPECT_NE(again.output.find("no entry"), std::string::npos) << again.output;

  // The running server sees the change: its cached board and ETag move on.
  sky::sdk::HttpResult revalidated;
  // The removal happened in another process, so the server may need a moment to notice. Up to 200
  // polls 10 ms apart allow about two seconds; while the old tag is still current the answer stays
  // 304.
  for (int wait = 0; wait < 200; ++wait) {
    revalidated = client.Get(server.EntriesUrl(), {{"If-None-Match", *etag}});
    if (revalidated.status != 304) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(revalidated.status, 200) << "still 304 two seconds after the removal";
  const Json board = Json::parse(revalidated.body);
  // Must stop the test on a wrong size, since indexing a const Json array out of range is
  // undefined.
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0]["name"], "Ana");
  EXPECT_EQ(upload("junk1", "device-other-0123456789"), 200) << "the name is free again";
}

TEST(OperatorCommandsTest, ABackupWhileServingIsADatabaseTheServerStartsOn) {
  test::TempFolder temp;
  const std::string database = temp.File("board.db");
  const std::string copy = temp.File("copy.db");
  {
    // The server lives until the end of this block, so the backup is taken while it is up, and it
    // is gone before the copy is served.
    ChildServer server(test::UnlimitedServerFlags(database));
    ASSERT_GT(server.port(), 0);
    sky::sdk::HttpTransport client;
    for (int i = 0; i < 20; ++i) {
      const std::string body = Json{{"name", "runner" + std::to_string(i)}, {"score", 100 + i},
                                    {"device", "device-backup-0123456789"}}.dump();
      ASSERT_EQ(client.PostJson(server.EntriesUrl(), body).status, 200);
    }
    const auto backup = RunServerCommand({"--db", database, "--backup", copy});
    ASSERT_EQ(backup.exitStatus, 0) << backup.output;
  }
  // A mistyped source path must fail without side effects.
  const auto mistyped = RunServerCommand({"--db", temp.File("bord.db"), "--backup", temp.File("x.db")});
  EXPECT_EQ(mistyped.exitStatus, 1);
  EXPECT_NE(mistyped.output.find("no database"), std::string::npos) << mistyped.output;
  // An ifstream never creates the file it opens, so this probe cannot produce what it looks for.
  EXPECT_FALSE(std::ifstream(temp.File("bord.db")).good()) << "no empty database made";

  ChildServer restored(test::UnlimitedServerFlags(copy));
  ASSERT_GT(restored.port(), 0);
  sky::sdk::HttpTransport client;
  EXPECT_EQ(Json::parse(client.Get(restored.EntriesUrl()).body).size(), 20u);
}

TEST(OperatorCommandsTest, TheServerRefusesADamagedFileNamingItAndTheWayBack) {
  test::TempFolder temp;
  const std::string database = temp.File("board.db");
  {
    ChildServer server(test::UnlimitedServerFlags(database));
    ASSERT_GT(server.port(), 0);
    sky::sdk::HttpTransport client;
    for (int i = 0; i < 400; ++i) {
      const std::string body = Json{{"name", "runner" + std::to_string(i)}, {"score", 100 + i},
                                    {"device", "device-damage-0123456789"}}.dump();
      ASSERT_EQ(client.PostJson(server.EntriesUrl(), body).status, 200);
    }
  }  // SIGKILL: the rows sit in the WAL; the backup command below checkpoints them into the file
  // The printed name is not examined. Exit status 0 shows that the file could still be opened and
  // read just before the damage.
  ASSERT_EQ(RunServerCommand({"--db", database, "--recent", "1", "--board", kBoard}).exitStatus, 0);
  {
    // Opening with both in and out keeps the existing contents; out alone would truncate the file.
    std::fstream file(database, std::ios::in | std::ios::out | std::ios::binary);
    std::mt19937 random(11);
    // Overwrites bytes 24576 up to 49152. The start of the file stays intact, so the damage has to
    // be found further in. The fixed seed gives the same bytes on each run.
    file.seekp(6 * 4096);
    for (int i = 0; i < 6 * 4096; ++i) file.put(static_cast<char>(random() & 0xFF));
  }
  const auto refused = RunServerCommand({"--db", database, "--port", "0"});
  EXPECT_EQ(refused.exitStatus, 1) << refused.output;
  // The refusal has to come before the server announces that it is listening.
  EXPECT_EQ(refused.output.find("listening"), std::string::npos) << refused.output;
  EXPECT_NE(refused.output.find(database), std::string::npos) << refused.output;
  EXPECT_NE(refused.output.find("backup"), std::string::npos) << refused.output;
}

}  // namespace
}  // namespace skyserver
