// The game's finish flow in the built skyhop-sim against a skyhop-server this test starts: a
// first upload shows in the next fetch, a second device cannot take the name (and the game never
// hears of it), and the first device improves its own time at a later launch.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/net/HttpTransport.h"
#include "tests/sdk/ChildProcess.h"
#include "tests/sdk/TestCertificates.h"
#include "tests/sdk/TempFolder.h"

namespace sky::sdk {
namespace {

using test::Binary;
using test::Child;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

struct SimRun {
  int exitCode = -1;
  std::string out;
  std::vector<nlohmann::json> lines;

  std::vector<nlohmann::json> Kind(const std::string& kind) const {
    std::vector<nlohmann::json> found;
    for (const auto& l : lines)
      if (l.value("kind", "") == kind) found.push_back(l);
    return found;
  }
  /// The last value a watch reported.
  nlohmann::json Watched(const std::string& path) const {
    nlohmann::json value;
    for (const auto& l : Kind("watch"))
      if (l["path"] == path) value = l["value"];
    return value;
  }
};

class OnlineFinishTest : public ::testing::Test {
 protected:
  void SetUp() override { StartServer(); }
  /// A fresh skyhop-server (`extra` flags after the test's own), and the settings that point at it.
  void StartServer(std::vector<std::string> extra = {}) {
    if (server_) server_->Stop();
    std::vector<std::string> command = {Binary("/server/skyhop-server"), "--port", "0", "--db", folder_ / "board.db"};
    command.insert(command.end(), extra.begin(), extra.end());
    server_ = std::make_unique<Child>(command);
    ASSERT_TRUE(server_->started());
    const std::string first = server_->ReadLine(10000);
    const std::string prefix = "listening on 127.0.0.1:";
    ASSERT_EQ(first.rfind(prefix, 0), 0u) << "first line: " << first;
    url_ = "http://127.0.0.1:" + first.substr(prefix.size());
    WriteFile(settings_, nlohmann::json{{"leaderboardPublicKey", std::string(64, '7')}, {"analyticsEndpoint", url_}}.dump());
  }
  void TearDown() override { server_->Stop(); }

  /// One launch of the game on `device` (a folder holding its prefs and its secret).
  SimRun Play(const std::string& device, const std::string& script, std::vector<std::string> extra = {}) {
    std::filesystem::create_directories(folder_ / device);
    const std::string scriptFile = folder_ / (device + "-script.json");
    WriteFile(scriptFile, script);
    std::vector<std::string> arguments = {
        Binary("/apps/skyhop-sim/skyhop-sim"), "--scene", kScene, "--leaderboard-url", url_, "--settings", settings_,
        "--prefs", folder_ / (device + "/prefs.json"), "--input", scriptFile, "--frames", "20", "--trace", "-",
        "--watch", "#name0/Text.text", "--watch", "#time0/Text.text", "--watch", "#board/Leaderboard.isPlayerDisplayed",
        "--watch", "#nameTaken.active", "--watch", "#namePanel.active"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    Child sim(arguments);
    SimRun run;
    run.exitCode = sim.Finish(run.out);
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
      auto j = nlohmann::json::parse(line, nullptr, false);
      if (!j.is_discarded()) run.lines.push_back(j);
    }
    return run;
  }

  /// Every leaderboard request completes at the frame after it was sent, whatever the network.
  static void ExpectEachAnswerOneFrameLater(const SimRun& run) {
    std::vector<double> sent;
    for (const auto& l : run.Kind("leaderboard")) {
      if (l["status"] == "sent") {
        sent.push_back(l["time"]);
      } else {
        ASSERT_FALSE(sent.empty());
        EXPECT_NEAR(l["time"].get<double>() - sent.front(), 1.0 / 60, 1e-6) << l.dump();
        sent.erase(sent.begin());
      }
    }
    EXPECT_TRUE(sent.empty()) << "every request was answered";
  }

  const std::string kScene = std::string(SKYHOP_SOURCE_DIR) + "/tests/sdk/leaderboard/finish-online.json";
  TempFolder folder_;
  const std::string settings_ = folder_ / "settings.json";
  std::unique_ptr<Child> server_;
  std::string url_;
};

TEST_F(OnlineFinishTest, AFirstUploadShowsInTheNextFetchAndASecondDeviceCannotTakeTheName) {
  // First device, first finish: the name panel, a free name, the upload, then a new run's fetch.
  const SimRun first = Play("deviceA", R"js({"events": [
    {"frame": 5, "call": "#clock/Timer.SetCurrentTime(125.5)"},
    {"frame": 5, "call": "#finish/EndGameUI.ShowPlayerInputPanel"},
    {"frame": 6, "set": "#nameInput/InputField.text", "value": "alice"},
    {"frame": 6, "click": "#nameConfirm"},
    {"frame": 10, "click": "#resetButton"}]})js");
  ASSERT_EQ(first.exitCode, 0) << first.out;
  const auto board = first.Kind("leaderboard");
  ASSERT_EQ(board.size(), 8u) << first.out;  // two fetches at the start, the upload, the new run's fetch
  EXPECT_EQ(board[5], (nlohmann::json{{"frame", board[5]["frame"]}, {"time", board[5]["time"]}, {"kind", "leaderboard"},
                                      {"op", "upload"}, {"status", "ok"}, {"name", "alice"}, {"score", 125}}));
  EXPECT_EQ(board[7]["op"], "fetch");
  EXPECT_EQ(board[7]["count"], 1);
  EXPECT_EQ(first.Watched("#name0/Text.text"), "alice");
  EXPECT_EQ(first.Watched("#time0/Text.text"), "0:02:05");
  EXPECT_EQ(first.Watched("#board/Leaderboard.isPlayerDisplayed"), true);
  ExpectEachAnswerOneFrameLater(first);

  // The device's secret: in its own file next to the prefs, the user's only, never printed.
  const std::string secretFile = folder_ / "deviceA/device-secret";
  struct stat info {};
  ASSERT_EQ(::stat(secretFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777u, 0600u);
  const std::string secret = ReadFile(secretFile).substr(0, 64);
  EXPECT_EQ(first.out.find(secret), std::string::npos);

  // Second device: it chose "alice" before that name was on the board. Its faster time is
  // refused by the server for the name: the stored name is cleared (the best time stays), the
  // name panel comes back over the end canvas until the reset, and the board keeps the first
  // device's row.
  std::filesystem::create_directories(folder_ / "deviceB");
  WriteFile(folder_ / "deviceB/prefs.json",
            R"({"version": 1, "entries": {"PlayerName": {"type": "string", "value": "alice"}}})");
  const SimRun second = Play("deviceB", R"js({"events": [
    {"frame": 5, "call": "#clock/Timer.SetCurrentTime(60.5)"},
    {"frame": 5, "call": "#finish/EndGameUI.SpawnEndGameCanvas"},
    {"frame": 10, "click": "#resetButton"}]})js");
  ASSERT_EQ(second.exitCode, 0) << second.out;
  const auto refused = second.Kind("leaderboard");
  ASSERT_EQ(refused.size(), 8u) << second.out;
  EXPECT_EQ(refused[5]["status"], "failed");
  EXPECT_EQ(refused[5]["error"], "HTTP 409 (the name belongs to another device)");
  std::vector<std::string> complaints;
  for (const auto& l : second.Kind("log"))
    if (l["level"] != "info") complaints.push_back(l["text"]);
  EXPECT_EQ(complaints, std::vector<std::string>{"Leaderboard: upload failed: HTTP 409 (the name belongs to another device)"});
  EXPECT_EQ(second.Watched("#name0/Text.text"), "alice");
  EXPECT_EQ(second.Watched("#time0/Text.text"), "0:02:05");
  std::vector<nlohmann::json> panel;
  for (const auto& l : second.Kind("watch"))
    if (l["path"] == "#namePanel.active") panel.push_back(nlohmann::json::array({l["frame"], l["value"]}));
  EXPECT_EQ(panel, (std::vector<nlohmann::json>{{1, false}, {refused[5]["frame"], true}, {10, false}}));
  std::vector<std::string> nameWrites;
  for (const auto& l : second.Kind("prefs"))
    if (l.value("key", "") == "PlayerName") nameWrites.push_back(l["value"]);
  EXPECT_EQ(nameWrites, std::vector<std::string>{""});
  const auto saved = nlohmann::json::parse(ReadFile(folder_ / "deviceB/prefs.json"))["entries"];
  EXPECT_EQ(saved["PlayerName"]["value"], "");
  EXPECT_EQ(saved["CurrentTime"]["value"], 60.5) << "the best time stays";
  ExpectEachAnswerOneFrameLater(second);

  // A third device asking for the name through the panel sees it taken: the start fetch told it.
  const SimRun third = Play("deviceC", R"js({"events": [
    {"frame": 5, "call": "#finish/EndGameUI.ShowPlayerInputPanel"},
    {"frame": 6, "set": "#nameInput/InputField.text", "value": "alice"},
    {"frame": 6, "click": "#nameConfirm"}]})js");
  ASSERT_EQ(third.exitCode, 0) << third.out;
  EXPECT_EQ(third.Watched("#nameTaken.active"), true);

  // The first device at its next launch: the same secret, so its own name takes a better time.
  const SimRun again = Play("deviceA", R"js({"events": [
    {"frame": 5, "call": "#clock/Timer.SetCurrentTime(100.5)"},
    {"frame": 5, "call": "#finish/EndGameUI.SpawnEndGameCanvas"},
    {"frame": 10, "click": "#resetButton"}]})js");
  ASSERT_EQ(again.exitCode, 0) << again.out;
  const auto improved = again.Kind("leaderboard");
  ASSERT_EQ(improved.size(), 8u) << again.out;
  EXPECT_EQ(improved[5]["status"], "ok");
  EXPECT_EQ(improved[5]["score"], 100);
  EXPECT_EQ(again.Watched("#time0/Text.text"), "0:01:40");
  EXPECT_EQ(ReadFile(secretFile).substr(0, 64), secret);
}

TEST_F(OnlineFinishTest, ARunTheServersReRunRefusesIsARefusedUploadThatKeepsNameAndTime) {
  // The board re-runs uploads on this course. The run below sets its clock by a script call,
  // which its recording carries and no player could send: the server refuses it with 422.
  StartServer({"--verify-nice", "0", "--verify-board", std::string(64, '7') + "=" + kScene});
  if (HasFatalFailure()) return;
  std::filesystem::create_directories(folder_ / "deviceA");
  WriteFile(folder_ / "deviceA/prefs.json",
            R"({"version": 1, "entries": {"PlayerName": {"type": "string", "value": "alice"}}})");
  const SimRun run = Play("deviceA", R"js({"events": [
    {"frame": 5, "call": "#clock/Timer.SetCurrentTime(60.5)"},
    {"frame": 5, "call": "#finish/EndGameUI.SpawnEndGameCanvas"},
    {"frame": 10, "click": "#resetButton"}]})js");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  std::vector<nlohmann::json> uploads;
  for (const auto& l : run.Kind("leaderboard"))
    if (l["op"] == "upload") uploads.push_back(l);
  ASSERT_EQ(uploads.size(), 2u) << "sent once and answered once: a refused upload is not sent again";
  EXPECT_EQ(uploads[1]["status"], "failed");
  EXPECT_EQ(uploads[1]["error"],
            "HTTP 422 (the server's re-run of the recording did not give this score): damaged recording: the event at "
            "frame 5 calls an operation directly, which no player can do");
  // As any refusal but the name's: the name panel stays away, the name and the best time stay.
  std::vector<nlohmann::json> game;
  for (const auto& l : run.Kind("game"))
    if (l.value("event", "").rfind("upload", 0) == 0) game.push_back(l);
  ASSERT_EQ(game.size(), 2u) << run.out;
  EXPECT_EQ(game[1]["event"], "upload refused");
  EXPECT_EQ(game[1]["reason"], uploads[1]["error"]);
  EXPECT_EQ(run.Watched("#namePanel.active"), false);
  const auto saved = nlohmann::json::parse(ReadFile(folder_ / "deviceA/prefs.json"))["entries"];
  EXPECT_EQ(saved["PlayerName"]["value"], "alice");
  EXPECT_EQ(saved["CurrentTime"]["value"], 60.5);
  EXPECT_EQ(HttpTransport().Get(url_ + "/v1/leaderboards/" + std::string(64, '7') + "/entries").body, "[]");
}

TEST_F(OnlineFinishTest, TheRulesCourseFinishesOnlineAndItsUploadIsOnTheServer) {
  // The rules course with its own script and its own board key, as a designer would run it.
  const std::string key = "5f1c9e0a7b3d48c2a6e4f0b9d8c7a5e3b1f2d4c6a8e0b2d4f6a8c0e2b4d6f8a0";
  const std::string entries = url_ + "/v1/leaderboards/" + key + "/entries";
  HttpTransport http;
  for (const auto& [name, score] : std::vector<std::pair<std::string, int>>{{"ann", 300}, {"bob", 200}, {"cy", 400}}) {
    const std::string body = nlohmann::json{{"name", name}, {"score", score}, {"device", "seed-" + name + "-0123456789"}}.dump();
    ASSERT_EQ(http.PostJson(entries, body).status, 200);
  }
  std::filesystem::create_directories(folder_ / "runner");
  Child sim({Binary("/apps/skyhop-sim/skyhop-sim"), "--scene", std::string(SKYHOP_SOURCE_DIR) + "/assets/scenes/rules.json",
             "--input", std::string(SKYHOP_SOURCE_DIR) + "/assets/scenes/rules-input.json", "--frames", "1500",
             "--leaderboard-url", url_, "--prefs", folder_ / "runner/prefs.json", "--trace", "-", "--watch",
             "#nameTaken.active"});
  SimRun run;
  run.exitCode = sim.Finish(run.out);
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) run.lines.push_back(nlohmann::json::parse(line, nullptr, false));
  ASSERT_EQ(run.exitCode, 0) << run.out.substr(0, 2000);

  std::vector<nlohmann::json> uploads, fetches;
  for (const auto& l : run.Kind("leaderboard")) {
    if (l["status"] == "sent") continue;
    EXPECT_EQ(l["status"], "ok") << l.dump();
    (l["op"] == "upload" ? uploads : fetches).push_back(l);
  }
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0]["name"], "rules-runner");
  ASSERT_GE(fetches.size(), 3u);
  EXPECT_EQ(fetches.front()["count"], 3) << "the start sees the server's board";
  EXPECT_EQ(fetches.back()["count"], 4) << "the new run's fetch sees the upload";
  bool alerted = false;
  for (const auto& l : run.Kind("watch")) alerted = alerted || l["value"] == true;
  EXPECT_TRUE(alerted) << "a name already on the server's board was refused by the name panel";
  ExpectEachAnswerOneFrameLater(run);

  const HttpResult board = http.Get(entries);
  ASSERT_EQ(board.status, 200);
  bool stored = false;
  for (const auto& e : nlohmann::json::parse(board.body))
    stored = stored || (e["name"] == "rules-runner" && e["score"] == uploads[0]["score"]);
  EXPECT_TRUE(stored) << board.body;
}

/// The board as the server has it: (name, score) of every entry.
std::vector<std::pair<std::string, int>> BoardOf(const std::string& url, const std::string& key, const std::string& caFile = "") {
  HttpTransport http;
  http.caFile = caFile;
  const HttpResult answer = http.Get(url + "/v1/leaderboards/" + key + "/entries");
  std::vector<std::pair<std::string, int>> rows;
  if (answer.status != 200) return rows;
  for (const auto& e : nlohmann::json::parse(answer.body)) rows.emplace_back(e["name"], e["score"]);
  return rows;
}

/// The uploads a device's saves still hold for the service.
nlohmann::json PendingIn(const std::string& prefsFile) {
  const auto prefs = nlohmann::json::parse(ReadFile(prefsFile));
  return nlohmann::json::parse(prefs["entries"]["PendingUploads"]["value"].get<std::string>())["uploads"];
}

TEST_F(OnlineFinishTest, ARecordMadeOfflineReachesTheBoardOnceAtTheNextLaunchOnline) {
  const std::string key(64, '7');
  std::filesystem::create_directories(folder_ / "deviceA");
  WriteFile(folder_ / "deviceA/prefs.json",
            R"({"version": 1, "entries": {"PlayerName": {"type": "string", "value": "alice"}}})");
  const std::string finish = R"js({"events": [
    {"frame": 5, "call": "#clock/Timer.SetCurrentTime(125.5)"},
    {"frame": 5, "call": "#finish/EndGameUI.SpawnEndGameCanvas"},
    {"frame": 10, "click": "#resetButton"}]})js";

  // Offline: the finish runs as always, the upload fails for the network and stays pending.
  const SimRun offline = Play("deviceA", finish, {"--offline"});
  ASSERT_EQ(offline.exitCode, 0) << offline.out;
  std::vector<std::string> uploads;
  for (const auto& l : offline.Kind("leaderboard"))
    if (l["op"] == "upload") uploads.push_back(l["status"].get<std::string>() + " " + l.value("error", ""));
  EXPECT_EQ(uploads, (std::vector<std::string>{"sent ", "failed the network is not reachable"}));
  const nlohmann::json pending = PendingIn(folder_ / "deviceA/prefs.json");
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0]["name"], "alice");
  EXPECT_EQ(pending[0]["score"], 125);
  EXPECT_TRUE(BoardOf(url_, key).empty());

  // Online, the next launch: the pending upload goes out by itself at the first frame.
  const std::string savedOffline = ReadFile(folder_ / "deviceA/prefs.json");
  const SimRun online = Play("deviceA", R"({"events": []})");
  ASSERT_EQ(online.exitCode, 0) << online.out;
  std::vector<nlohmann::json> resent;
  for (const auto& l : online.Kind("leaderboard"))
    if (l["op"] == "upload") resent.push_back(l);
  ASSERT_EQ(resent.size(), 2u) << online.out;
  EXPECT_EQ(resent[1]["status"], "ok");
  EXPECT_EQ(resent[1]["resend"], true);
  EXPECT_EQ(resent[1]["score"], 125);
  EXPECT_TRUE(PendingIn(folder_ / "deviceA/prefs.json").empty());

  // And never again: the launch after it sends nothing, and its board shows the time once.
  const SimRun after = Play("deviceA", R"({"events": []})");
  ASSERT_EQ(after.exitCode, 0) << after.out;
  for (const auto& l : after.Kind("leaderboard")) EXPECT_EQ(l["op"], "fetch") << l.dump();
  EXPECT_EQ(after.Watched("#name0/Text.text"), "alice");
  EXPECT_EQ(after.Watched("#time0/Text.text"), "0:02:05");
  EXPECT_EQ(BoardOf(url_, key), (std::vector<std::pair<std::string, int>>{{"alice", 125}}));

  // The server's answer lost on the way (the saves still hold the upload): sent again with the
  // same run, answered as the first time, forgotten, and still on the board once.
  WriteFile(folder_ / "deviceA/prefs.json", savedOffline);
  const SimRun lostAnswer = Play("deviceA", R"({"events": []})");
  ASSERT_EQ(lostAnswer.exitCode, 0) << lostAnswer.out;
  std::vector<std::string> again;
  for (const auto& l : lostAnswer.Kind("leaderboard"))
    if (l["op"] == "upload") again.push_back(l["status"].get<std::string>());
  EXPECT_EQ(again, (std::vector<std::string>{"sent", "ok"}));
  EXPECT_TRUE(PendingIn(folder_ / "deviceA/prefs.json").empty());
  EXPECT_EQ(BoardOf(url_, key), (std::vector<std::pair<std::string, int>>{{"alice", 125}}));
}

TEST_F(OnlineFinishTest, ARecordMadeOfflineWhoseNameWasTakenMeanwhileAsksForANewNameAndKeepsTheTime) {
  const std::string key(64, '7');
  std::filesystem::create_directories(folder_ / "deviceA");
  WriteFile(folder_ / "deviceA/prefs.json",
            R"({"version": 1, "entries": {"PlayerName": {"type": "string", "value": "alice"}}})");
  const SimRun offline = Play("deviceA", R"js({"events": [
    {"frame": 5, "call": "#clock/Timer.SetCurrentTime(125.5)"},
    {"frame": 5, "call": "#finish/EndGameUI.SpawnEndGameCanvas"},
    {"frame": 10, "click": "#resetButton"}]})js", {"--offline"});
  ASSERT_EQ(offline.exitCode, 0) << offline.out;
  ASSERT_EQ(PendingIn(folder_ / "deviceA/prefs.json").size(), 1u);

  // Another device takes the name while this one is offline.
  HttpTransport http;
  const std::string claim = nlohmann::json{{"name", "alice"}, {"score", 300}, {"device", "claiming-device-0123456789"}}.dump();
  ASSERT_EQ(http.PostJson(url_ + "/v1/leaderboards/" + key + "/entries", claim).status, 200);

  // Online: the record goes out by itself and is refused for its name. The name goes, the best
  // time stays, nothing is left pending, and the next finish asks for a name saying why.
  const SimRun online = Play("deviceA", R"js({"events": [
    {"frame": 8, "call": "#finish/EndGameUI.ShowPlayerInputPanel"}]})js");
  ASSERT_EQ(online.exitCode, 0) << online.out;
  std::vector<std::string> uploads;
  for (const auto& l : online.Kind("leaderboard"))
    if (l["op"] == "upload") uploads.push_back(l["status"].get<std::string>() + " " + l.value("error", ""));
  EXPECT_EQ(uploads, (std::vector<std::string>{"sent ", "failed HTTP 409 (the name belongs to another device)"}));
  bool traced = false;
  for (const auto& l : online.Kind("game")) traced = traced || (l["event"] == "upload refused" && l["name"] == "alice");
  EXPECT_TRUE(traced) << online.out;
  const auto saved = nlohmann::json::parse(ReadFile(folder_ / "deviceA/prefs.json"))["entries"];
  EXPECT_EQ(saved["PlayerName"]["value"], "");
  EXPECT_EQ(saved["CurrentTime"]["value"], 125.5);
  EXPECT_TRUE(PendingIn(folder_ / "deviceA/prefs.json").empty());
  EXPECT_EQ(online.Watched("#namePanel.active"), true);
  EXPECT_EQ(online.Watched("#nameTaken.active"), true);
  EXPECT_EQ(BoardOf(url_, key), (std::vector<std::pair<std::string, int>>{{"alice", 300}}));
}

TEST(OnlineHttpsTest, TheGameFinishesOverHttpsOnlyWithTheCaThatSignedTheServersCertificate) {
  TempFolder folder;
  test::TestCertificates certificates;
  Child server({Binary("/server/skyhop-server"), "--port", "0", "--db", folder / "board.db", "--tls-cert",
                certificates.serverCertificate(), "--tls-key", certificates.serverKey()});
  ASSERT_TRUE(server.started());
  const std::string first = server.ReadLine(10000);
  const std::string prefix = "listening on 127.0.0.1:";
  ASSERT_EQ(first.rfind(prefix, 0), 0u) << "first line: " << first;
  const std::string url = "https://localhost:" + first.substr(prefix.size());
  const std::string key(64, '8');
  WriteFile(folder / "settings.json", nlohmann::json{{"leaderboardPublicKey", key}, {"leaderboardUrl", url},
                                                     {"tlsCaFile", certificates.otherCaFile()}}.dump());
  WriteFile(folder / "script.json", R"js({"events": [
    {"frame": 5, "call": "#clock/Timer.SetCurrentTime(61.5)"},
    {"frame": 5, "call": "#finish/EndGameUI.SpawnEndGameCanvas"}]})js");
  WriteFile(folder / "prefs.json", R"({"version": 1, "entries": {"PlayerName": {"type": "string", "value": "tls"}}})");
  const auto play = [&](std::vector<std::string> extra) {
    std::vector<std::string> arguments = {Binary("/apps/skyhop-sim/skyhop-sim"), "--scene",
                                          std::string(SKYHOP_SOURCE_DIR) + "/tests/sdk/leaderboard/finish-online.json",
                                          "--settings", folder / "settings.json", "--prefs", folder / "prefs.json",
                                          "--input", folder / "script.json", "--frames", "20", "--trace", "-"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    Child sim(arguments);
    SimRun run;
    run.exitCode = sim.Finish(run.out);
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) run.lines.push_back(nlohmann::json::parse(line, nullptr, false));
    std::vector<std::string> answers;
    for (const auto& l : run.Kind("leaderboard"))
      if (l["status"] != "sent") answers.push_back(l["op"].get<std::string>() + " " + l.value("error", "ok"));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return answers;
  };

  // The settings name a CA that did not sign the server's certificate: nothing gets through.
  const std::string untrusted = "the server's certificate is not trusted: unable to get local issuer certificate";
  EXPECT_EQ(play({}), (std::vector<std::string>{"fetch " + untrusted, "fetch " + untrusted, "upload " + untrusted}));
  EXPECT_TRUE(BoardOf(url, key, certificates.caFile()).empty());

  // --ca-file names the right one: the time left pending goes out at the first frame.
  WriteFile(folder / "script.json", R"({"events": []})");
  EXPECT_EQ(play({"--ca-file", certificates.caFile()}), (std::vector<std::string>{"upload ok", "fetch ok", "fetch ok"}));
  EXPECT_EQ(BoardOf(url, key, certificates.caFile()), (std::vector<std::pair<std::string, int>>{{"tls", 61}}));
  server.Stop();
}

TEST(OnlineOptionsTest, ABadServerAddressOrSettingsFileStopsTheSimulatorWithItsReason) {
  TempFolder folder;
  const std::string settings = folder / "settings.json";
  WriteFile(settings, R"({"leaderboardUrll": "http://127.0.0.1:8080"})");
  const std::string scene = std::string(SKYHOP_SOURCE_DIR) + "/tests/sdk/leaderboard/finish-online.json";
  const std::string sim = Binary("/apps/skyhop-sim/skyhop-sim");
  struct Case {
    std::vector<std::string> arguments;
    std::string line;
  };
  const Case cases[] = {
      {{"--leaderboard-url", "ftp://example.org"},
       "skyhop-sim: --leaderboard-url: \"ftp://example.org\" is not an http:// or https://host[:port][/path] URL\n"},
      {{"--settings", settings}, "skyhop-sim: --settings " + settings + ": at /leaderboardUrll: unknown setting"},
  };
  for (const Case& c : cases) {
    // The reason goes to stderr; the shell puts it where the test reads.
    std::string command = sim + " --scene " + scene;
    for (const std::string& a : c.arguments) command += " '" + a + "'";
    Child shell({"/bin/sh", "-c", command + " 2>&1"});
    std::string out;
    EXPECT_EQ(shell.Finish(out), 2) << out;
    EXPECT_EQ(out.rfind(c.line, 0), 0u) << out;
  }
}

}  // namespace
}  // namespace sky::sdk
