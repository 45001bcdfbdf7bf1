// The HTTP back end against the real service in this process, and against a scripted server for
// every answer the real one never gives.
#include "sdk/leaderboard/HttpLeaderboardBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "sdk/leaderboard/LeaderboardAnswer.h"
#include "sdk/leaderboard/LeaderboardClient.h"
#include "tests/sdk/ScriptedHttpServer.h"
#include "tests/sdk/TempFolder.h"
#include "tests/server/TestServer.h"

namespace sky::sdk {
namespace {

using test::ReadFile;
using test::ScriptedHttpServer;
using test::TempFolder;

// The key passes the back end's own check as it stands, so a test that wants a refused key has to
// spoil it, for example by appending "/../x".
const std::string kKey = skyserver::test::Key('b');

// Keeps the order of the entries, so a comparison checks the board's order too, and leaves out
// date and rank, which the tests check separately where they matter.
std::vector<std::pair<std::string, int>> Rows(const std::vector<LeaderboardEntry>& entries) {
  std::vector<std::pair<std::string, int>> rows;
  for (const LeaderboardEntry& e : entries) rows.emplace_back(e.username, e.score);
  return rows;
}

/// Answers every request with the same status, body and headers.
ScriptedHttpServer::Handler Answer(int status, std::string body, httplib::Headers headers = {}) {
  // Captures by copy: the handler is called long after this function has returned, when a request
  // comes in.
  return [=](const httplib::Request&, httplib::Response& response) {
    response.status = status;
    for (const auto& [name, value] : headers) response.set_header(name, value);
    response.set_content(body, "application/json");
  };
}

// Two back ends with different secret files stand for two devices on one server. A lower score is
// the better one throughout, so 60 would beat alice's 125 if the name were not bound to the device
// that first used it.
TEST(HttpLeaderboardBackendTest, AgainstTheServerUploadsShowInFetchesAndANameStaysWithItsDevice) {
  skyserver::test::TestServer server;
  TempFolder folder;
  const std::string url = server.Url("");
  HttpLeaderboardBackend first(url, folder / "first/device-secret");
  HttpLeaderboardBackend second(url, folder / "second/device-secret");

  const LeaderboardFetchResult empty = first.Fetch(kKey);
  ASSERT_TRUE(empty.ok) << empty.error;
  EXPECT_TRUE(empty.entries.empty());
  EXPECT_FALSE(std::filesystem::exists(folder / "first/device-secret")) << "the secret is made at the first upload";

  // The last field, the secret, is empty, which makes the back end take it from its secret file
  // and create that file if there is none.
  const LeaderboardUploadResult created = first.Upload({kKey, "alice", 125, {}, {}});
  ASSERT_TRUE(created.ok) << created.error;
  EXPECT_TRUE(created.warning.empty());
  const LeaderboardFetchResult one = first.Fetch(kKey);
  ASSERT_TRUE(one.ok) << one.error;
  ASSERT_EQ(Rows(one.entries), (std::vector<std::pair<std::string, int>>{{"alice", 125}}));
  EXPECT_EQ(one.entries[0].rank, 1);
  // 1'600'000'000 falls in September 2020, so a date that was not read and stayed 0 fails here.
  EXPECT_GT(one.entries[0].date, 1'600'000'000) << "the server's date, read as seconds since 1970";

  // Another device cannot take the name, not even with a better time.
  const LeaderboardUploadResult taken = second.Upload({kKey, "alice", 60, {}, {}});
  EXPECT_FALSE(taken.ok);
  EXPECT_EQ(taken.warning, "Leaderboard: upload failed: HTTP 409 (the name belongs to another device)");
  // The secret is the first 64 characters of the file. Without the cut, the line end after it
  // would go into the search text, and the two checks below would pass even if a message did show
  // the secret.
  const std::string secondSecret = ReadFile(folder / "second/device-secret").substr(0, 64);
  EXPECT_EQ(taken.warning.find(secondSecret), std::string::npos);
  EXPECT_EQ(taken.error.find(secondSecret), std::string::npos);

  // The first device at a later launch: the same secret file, so the same owner.
  HttpLeaderboardBackend firstAgain(url, folder / "first/device-secret");
  // 100 is better than the stored 125, so the row changes to 100 below. A new back end object is
  // used, so the ownership can only come from the file.
  ASSERT_TRUE(firstAgain.Upload({kKey, "alice", 100, {}, {}}).ok);
  ASSERT_TRUE(second.Upload({kKey, "bob", 90, {}, {}}).ok);
  const LeaderboardFetchResult two = second.Fetch(kKey);
  ASSERT_TRUE(two.ok) << two.error;
  // The faster time comes first, and alice's row shows her own 100: the refused 60 left nothing
  // behind.
  EXPECT_EQ(Rows(two.entries), (std::vector<std::pair<std::string, int>>{{"bob", 90}, {"alice", 100}}));
}

// The scripted server shows what the back end sends and how it reuses its entries; the real one
// then shows that its tags work with that.
TEST(HttpLeaderboardBackendTest, AFetchRevalidatesWithTheLastEtagAndA304DeliversThoseEntriesAgain) {
  const std::string board =
      R"([{"name":"ann","score":90,"date":"2024-05-01T12:51:30Z","rank":2},{"name":"bob","score":75}])";
  ScriptedHttpServer server([&](const httplib::Request& request, httplib::Response& response) {
    // The quotes belong to the tag, so it has to come back exactly as it was sent. The 304 carries
    // no body, and the rows of the second fetch can therefore only be the ones the back end kept
    // from the first.
    if (request.get_header_value("If-None-Match") == "\"v1\"") {
      response.status = 304;
      return;
    }
    response.set_header("ETag", "\"v1\"");
    response.set_content(board, "application/json");
  });
  HttpLeaderboardBackend backend(server.Url(), "");
  const LeaderboardFetchResult first = backend.Fetch(kKey);
  const LeaderboardFetchResult again = backend.Fetch(kKey);
  ASSERT_TRUE(first.ok) << first.error;
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(Rows(again.entries), (std::vector<std::pair<std::string, int>>{{"ann", 90}, {"bob", 75}}));
  // 2024-05-01T00:00:00Z is 1714521600, and 12:51:30 adds 46290 seconds, which gives 1714567890.
  // The kept entries hold the parsed date, not just name and score.
  EXPECT_EQ(again.entries[0].date, 1714567890);
  // ann is first in the array but has rank 2: a rank in the answer wins over the position.
  EXPECT_EQ(again.entries[0].rank, 2);
  EXPECT_EQ(again.entries[1].date, 0) << "not given";
  const auto seen = server.requests();
  // Two requests arrived, so the second fetch did ask the server and did not answer from memory
  // alone.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].ifNoneMatch, "");
  EXPECT_EQ(seen[1].ifNoneMatch, "\"v1\"");
  EXPECT_EQ(seen[1].path, "/v1/leaderboards/" + kKey + "/entries");

  // Against the real server the second fetch of an unchanged board is a 304 too, and an upload
  // changes the tag.
  skyserver::test::TestServer real;
  HttpLeaderboardBackend live(real.Url(""), "");
  LeaderboardUpload upload{kKey, "cat", 30, {}, std::string(64, 'e')};
  ASSERT_TRUE(live.Upload(upload).ok);
  ASSERT_TRUE(live.Fetch(kKey).ok);
  // A fetch result does not tell whether it came from a 200 or a 304, so the plain client asks the
  // server itself, once for the tag and once with it.
  const HttpResult plain = real.client.Get(real.EntriesUrl(kKey));
  ASSERT_NE(plain.FindHeader("ETag"), nullptr);
  EXPECT_EQ(real.client.Get(real.EntriesUrl(kKey), {{"If-None-Match", *plain.FindHeader("ETag")}}).status, 304);
  // 20 beats 30, so the board changes and with it the tag. A back end that held on to its old
  // entries would still show 30 below.
  upload.score = 20;
  ASSERT_TRUE(live.Upload(upload).ok);
  EXPECT_EQ(Rows(live.Fetch(kKey).entries), (std::vector<std::pair<std::string, int>>{{"cat", 20}}));
}

// A fetch takes the whole board or nothing. The cases run from the status, through the body as a
// whole, to single fields of an entry, and the error names the place, as in "entry [1].score".
TEST(HttpLeaderboardBackendTest, AnyAnswerThatIsNotAGoodBoardFailsTheFetchWithOneWarning) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    std::string reason;  ///< part of the error and the warning
  };
  // One character over the longest name that is taken, 32.
  const std::string name33(33, 'n');
  const Case cases[] = {
      {"server error", 500, R"({"error":"storage"})", "HTTP 500 (server error)"},
      {"too many requests", 429, R"({"error":"slow down"})", "HTTP 429"},
      {"not found", 404, "", "HTTP 404"},
      {"a 2xx that is not 200", 204, "", "HTTP 204"},
      {"a 304 without an ETag sent", 304, "", "HTTP 304 to a request that had no ETag"},
      {"not JSON", 200, "<html>hello</html>", "not JSON"},
      {"cut short", 200, R"([{"name":"ann","score":9)", "not JSON"},
      {"an object", 200, R"({"entries":[]})", "not an array"},
      {"a number in the array", 200, "[1]", "entry [0] is number"},
      {"no score", 200, R"([{"name":"ann"}])", "entry [0].score"},
      {"a fractional score", 200, R"([{"name":"ann","score":12.5}])", "entry [0].score"},
      {"a negative score", 200, R"([{"name":"ann","score":-1}])", "entry [0].score"},
      {"a score above the server's limit", 200, R"([{"name":"ann","score":2000000001}])", "entry [0].score"},
      {"a score as text", 200, R"([{"name":"ann","score":"12"}])", "entry [0].score"},
      {"a name as a number", 200, R"([{"name":7,"score":1}])", "entry [0].name"},
      {"an empty name", 200, R"([{"name":"","score":1}])", "entry [0].name"},
      {"a name of 33 characters", 200, R"([{"name":")" + name33 + R"(","score":1}])", "entry [0].name"},
      {"a control character", 200, R"([{"name":"a\u0007b","score":1}])", "entry [0].name"},
      {"a line break", 200, R"([{"name":"a\nb","score":1}])", "entry [0].name"},
      {"rank 0", 200, R"([{"name":"ann","score":1,"rank":0}])", "entry [0].rank"},
      {"a bad date", 200, R"([{"name":"ann","score":1,"date":"yesterday"}])", "entry [0].date"},
      {"a bad second entry", 200, R"([{"name":"ann","score":1},{"name":"bob"}])", "entry [1].score"},
  };
  // A new back end for each case holds no tag and no entries from the case before. The 304 case
  // depends on that: with a tag to send, a 304 would be a good answer.
  for (const Case& c : cases) {
    ScriptedHttpServer server(Answer(c.status, c.body));
    HttpLeaderboardBackend backend(server.Url(), "");
    const LeaderboardFetchResult result = backend.Fetch(kKey);
    EXPECT_FALSE(result.ok) << c.what;
    // Also holds for the bad second entry: the good row for ann before it is dropped as well.
    EXPECT_TRUE(result.entries.empty()) << c.what;
    EXPECT_NE(result.error.find(c.reason), std::string::npos) << c.what << ": " << result.error;
    EXPECT_EQ(result.warning, "Leaderboard: fetch failed: " + result.error) << c.what;
    // The case with a line break in the name decodes to a real one. An error that quoted the name
    // unchanged would split the warning over two lines of the log.
    EXPECT_EQ(result.warning.find('\n'), std::string::npos) << c.what;
  }
}

// A 200 is not enough for success: the answer must also give the name that was sent, a known
// outcome and a stored score no worse than the one sent.
TEST(HttpLeaderboardBackendTest, AnUploadFailsUnlessTheAnswerConfirmsIt) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    bool ok;
    bool nameRefused = false;      ///< the player must choose another name
    bool taken = false;            ///< because another device owns it
    std::string reason = "";       ///< the reason the game shows
  };
  // Each case uploads 125. A stored 100 is fine, because the server kept an earlier, better time;
  // a stored 126 is not, because the 125 should have replaced it. A 400 counts against the name
  // only when its "field" is "name", so the one for "score" leaves nameRefused false and the
  // reason empty.
  const Case cases[] = {
      {"created", 200, R"({"name":"ann","score":125,"outcome":"created"})", true},
      {"kept with a better stored time", 200, R"({"name":"ann","score":100,"outcome":"kept"})", true},
      {"name taken", 409, R"({"error":"name taken"})", false, true, true, "name belongs to another player"},
      {"the name refused", 400, R"({"error":"name looks like another","field":"name"})", false, true, false,
       "name looks like another"},
      {"refused", 400, R"({"error":"bad"})", false},
      {"the score refused", 400, R"({"error":"score must be an integer","field":"score"})", false},
      {"too many requests", 429, R"({"error":"too many requests"})", false},
      {"another name", 200, R"({"name":"bob","score":125,"outcome":"created"})", false},
      {"a stored time worse than the one sent", 200, R"({"name":"ann","score":126,"outcome":"kept"})", false},
      {"an unknown outcome", 200, R"({"name":"ann","score":125,"outcome":"maybe"})", false},
      {"not JSON", 200, "OK", false},
      {"an array", 200, "[]", false},
  };
  for (const Case& c : cases) {
    ScriptedHttpServer server(Answer(c.status, c.body));
    HttpLeaderboardBackend backend(server.Url(), "");
    // The secret goes in with the upload, since the back end has no secret file here, and this
    // also gives the test a known text to look for in the warning.
    const std::string secret(64, 'd');
    const LeaderboardUploadResult result = backend.Upload({kKey, "ann", 125, {}, secret});
    EXPECT_EQ(result.ok, c.ok) << c.what << ": " << result.error;
    EXPECT_EQ(result.warning.empty(), c.ok) << c.what;
    EXPECT_EQ(result.nameRefused, c.nameRefused) << c.what;
    EXPECT_EQ(result.refusal.takenByAnotherDevice, c.taken) << c.what;
    EXPECT_EQ(result.refusal.reason, c.reason) << c.what;
    EXPECT_EQ(result.warning.find(secret), std::string::npos) << c.what;
    const auto seen = server.requests();
    // Exactly one request, also after a 429 or an unusable answer: Upload itself does not try
    // again.
    ASSERT_EQ(seen.size(), 1u) << c.what;
    // Compared as parsed JSON, so the order of the members does not matter, but one member more or
    // less fails. The board key is not among them.
    EXPECT_EQ(nlohmann::json::parse(seen[0].body),
              (nlohmann::json{{"name", "ann"}, {"score", 125}, {"device", secret}}));
  }
}

// While the server is still checking a run, the upload is neither accepted nor refused: ok is
// false, transient is true, and verifying tells this wait apart from a 202 that makes no sense.
TEST(HttpLeaderboardBackendTest, A202VerifyingIsNotAnAnswerYetAndSaysWhenToAskAgain) {
  struct Case {
    const char* what;
    std::string body;
    httplib::Headers headers;
    bool verifying;
    int retryAfter;  ///< s, when verifying
  };
  const std::string verifying = R"({"status":"verifying","name":"ann","score":125,"run":"ab-1"})";
  // The wait is held between 1 second and kMaxVerifyingWaitSeconds. A missing header, a 0 and a
  // date all give 1, so the caller never asks again at once, and a whole day, 86400, is cut to the
  // maximum. Without verifying the wait stays 0.
  const Case cases[] = {
      {"Retry-After in seconds", verifying, {{"Retry-After", "3"}}, true, 3},
      {"no Retry-After", verifying, {}, true, 1},
      {"Retry-After 0", verifying, {{"Retry-After", "0"}}, true, 1},
      {"a very long Retry-After", verifying, {{"Retry-After", "86400"}}, true, LeaderboardAnswer::kMaxVerifyingWaitSeconds},
      {"a Retry-After date", verifying, {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}}, true, 1},
      {"another status", R"({"status":"done"})", {}, false, 0},
      {"not JSON", "Accepted", {}, false, 0},
  };
  for (const Case& c : cases) {
    ScriptedHttpServer server(Answer(202, c.body, c.headers));
    HttpLeaderboardBackend backend(server.Url(), "");
    // The last value is the run, the same "ab-1" that the scripted answer names.
    const LeaderboardUploadResult result = backend.Upload({kKey, "ann", 125, {}, std::string(64, 'd'), "ab-1"});
    EXPECT_FALSE(result.ok) << c.what;
    EXPECT_TRUE(result.transient) << c.what << ": kept for another try either way";
    EXPECT_EQ(result.verifying, c.verifying) << c.what;
    EXPECT_EQ(result.retryAfterSeconds, c.retryAfter) << c.what;
    EXPECT_EQ(result.warning.empty(), c.verifying) << c.what << ": only an odd answer is worth a warning";
  }
}

TEST(HttpLeaderboardBackendTest, TimeOutsAndTheAnswerCapEndARequest) {
  ScriptedHttpServer slow([](const httplib::Request&, httplib::Response& response) {
    // Far longer than the 200 ms the client below waits, so the fetch ends by its time-out and not
    // by a late answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    response.set_content("[]", "application/json");
  });
  HttpLeaderboardBackend impatient(slow.Url(), "");
  impatient.readTimeoutMs = 200;
  EXPECT_FALSE(impatient.Fetch(kKey).ok);

  std::string big = "[";
  // The comma goes before every row but the first, which keeps the body valid JSON: the capped
  // fetch can then fail for its size only.
  for (int i = 0; i < 100; ++i) big += std::string(i ? "," : "") + R"({"name":"runner)" + std::to_string(i) + R"(","score":1})";
  big += "]";
  ScriptedHttpServer large(Answer(200, big));
  HttpLeaderboardBackend capped(large.Url(), "");
  // One byte too few refuses the answer, and the exact size, set further down on the same back
  // end, takes all 100 rows. The limit is inclusive, and a refused answer does not spoil the next
  // fetch.
  capped.maxAnswerBytes = big.size() - 1;
  const LeaderboardFetchResult over = capped.Fetch(kKey);
  EXPECT_FALSE(over.ok);
  EXPECT_NE(over.error.find("larger than"), std::string::npos) << over.error;
  capped.maxAnswerBytes = big.size();
  EXPECT_EQ(capped.Fetch(kKey).entries.size(), 100u);
  // 4u << 20 is 4,194,304 bytes.
  EXPECT_EQ(HttpLeaderboardBackend("http://x", "").maxAnswerBytes, 4u << 20) << "big boards fit by default";
}

// The scripted server answers everything with 200 and "[]", so a fetch that went out would
// succeed. An upload would fail on that answer anyway, so for uploads the proof is the empty
// request list at the end.
TEST(HttpLeaderboardBackendTest, RequestsTheServerWouldRefuseAreNotSent) {
  ScriptedHttpServer server(Answer(200, "[]"));
  HttpLeaderboardBackend backend(server.Url(), "");
  const std::string secret(64, 'd');
  EXPECT_FALSE(backend.Fetch("ABCDEF").ok);
  // Begins with a good key, so a check of the beginning alone would let the rest into the URL's
  // path.
  EXPECT_FALSE(backend.Fetch(kKey + "/../x").ok);
  EXPECT_FALSE(backend.Upload({kKey, "", 1, {}, secret}).ok);
  EXPECT_FALSE(backend.Upload({kKey, std::string(33, 'n'), 1, {}, secret}).ok);
  EXPECT_FALSE(backend.Upload({kKey, "tab\there", 1, {}, secret}).ok);
  const LeaderboardUploadResult padded = backend.Upload({kKey, "ann ", 1, {}, secret});
  EXPECT_TRUE(padded.nameRefused) << "a stored name the service would refuse is refused for its name, unsent";
  EXPECT_EQ(padded.refusal.reason, "name may not begin or end with a space");
  EXPECT_FALSE(backend.Upload({kKey, "ann", -1, {}, secret}).ok);
  EXPECT_FALSE(backend.Upload({kKey, "ann", 1, {}, ""}).ok) << "no secret and no secret file";
  EXPECT_TRUE(server.requests().empty());
  const LeaderboardFetchResult ftp = HttpLeaderboardBackend("ftp://example.org", "").Fetch(kKey);
  EXPECT_FALSE(ftp.ok);
  EXPECT_NE(ftp.warning.find("not an http:// or https://"), std::string::npos) << ftp.warning;
}

TEST(HttpLeaderboardBackendTest, ThroughTheClientAFailureReachesNoHandlerAndLogsOneWarningOnTheMainThread) {
  const std::thread::id mainThread = std::this_thread::get_id();
  // Keeps the thread with each text, because the request may run on a worker while its warning has
  // to be logged by the main thread.
  std::vector<std::pair<std::thread::id, std::string>> warnings;
  const Log::SinkId sink = Log::AddSink([&](LogLevel level, std::string_view text) {
    if (level == LogLevel::Warning) warnings.emplace_back(std::this_thread::get_id(), std::string(text));
  });
  Log::SetStderr(false);
  // Runs the same steps in both delivery modes: with false the answer comes at some later frame,
  // with true the next Drain delivers it.
  for (const bool completeAtNextFrame : {false, true}) {
    warnings.clear();
    // The handler reads this by reference, so one server can fail first and succeed later. It is
    // changed only once the first request has been answered.
    int failing = 500;
    ScriptedHttpServer server([&](const httplib::Request&, httplib::Response& response) {
      response.status = failing;
      response.set_content(failing == 200 ? R"([{"name":"ann","score":90}])" : "{}", "application/json");
    });
    MainThreadQueue queue;
    auto backend = std::make_unique<HttpLeaderboardBackend>(server.Url(), "");
    // Has to be set before the client takes ownership of the back end.
    backend->completeAtNextFrame = completeAtNextFrame;
    LeaderboardClient client(std::move(backend), queue);

    int calls = 0;
    std::vector<LeaderboardEntry> got;
    const auto fetch = [&] {
      // No error handler is given, so the failure can show up only as the logged warning.
      client.GetEntries(kKey, [&](std::vector<LeaderboardEntry> entries) {
        ++calls;
        got = std::move(entries);
      });
    };
    fetch();
    // WaitIdle lets the worker finish and Drain then runs what it queued. In the other order the
    // warning might not be there yet when it is counted.
    client.WaitIdle();
    queue.Drain();  // the next frame: the answer is in
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].first, mainThread);
    EXPECT_EQ(warnings[0].second, "Leaderboard: fetch failed: HTTP 500 (server error)");

    failing = 200;
    fetch();
    if (completeAtNextFrame) {
      queue.Drain();  // the frame waits for the answer: it comes exactly one frame later
    } else {
      // Plays the frames of a game until the answer comes, for at most 1000 rounds of 2 ms, so a
      // lost answer fails the test after about two seconds and does not hang it.
      for (int frame = 0; frame < 1000 && calls == 0; ++frame) {
        queue.Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Rows(got), (std::vector<std::pair<std::string, int>>{{"ann", 90}}));
    // Still the one warning from the failed fetch: the good one adds none.
    EXPECT_EQ(warnings.size(), 1u);
  }
  Log::RemoveSink(sink);
  Log::SetStderr(true);
}

TEST(HttpLeaderboardBackendTest, SecretFileProblemsAreWarningsInTheLogNeverSilent) {
  skyserver::test::TestServer server;
  TempFolder folder;
  std::vector<std::string> warnings;
  const Log::SinkId sink = Log::AddSink([&](LogLevel level, std::string_view text) {
    if (level == LogLevel::Warning) warnings.emplace_back(text);
  });
  Log::SetStderr(false);
  MainThreadQueue queue;
  // Returns whether the handler ran and ignores the bool it gets. A failed upload runs no handler,
  // so false means that it failed.
  const auto uploadThroughClient = [&](const std::string& secretFile, const std::string& name) {
    // A new client and back end for each call have to go to the secret file, as at a launch of the
    // game.
    LeaderboardClient client(std::make_unique<HttpLeaderboardBackend>(server.Url(""), secretFile), queue);
    bool done = false;
    client.UploadNewEntry(kKey, name, 100, [&](bool) { done = true; });
    // The queue is drained while the client still exists, because handlers of a destroyed client
    // do not run.
    client.WaitIdle();
    queue.Drain();
    return done;
  };

  // A secret file damaged into something else: set aside, a new secret made, the upload goes.
  const std::string damaged = folder / "damaged/device-secret";
  std::filesystem::create_directories(folder / "damaged");
  test::WriteFile(damaged, "\x01\x02 half a secret");
  EXPECT_TRUE(uploadThroughClient(damaged, "carol"));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("set aside as " + damaged + ".invalid-"), std::string::npos) << warnings[0];

  // A secret that cannot be saved (its folder is a file): nothing is sent, and the log says why.
  warnings.clear();
  // A plain file stands where the folder should be, so creating the secret below it fails for
  // every user, even one whom file permissions would not stop.
  test::WriteFile(folder / "not-a-folder", "");
  const std::string unsaveable = folder / "not-a-folder/device-secret";
  EXPECT_FALSE(uploadThroughClient(unsaveable, "dave"));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("cannot be loaded or saved"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find(unsaveable), std::string::npos) << warnings[0];
  Log::RemoveSink(sink);
  Log::SetStderr(true);
}

// The query both back ends (this one and the browser's) put after the entries URL.
TEST(HttpLeaderboardBackendTest, TheBoardsQueryAsksForItsRowsAndThePlayersOwnEntry) {
  struct Case {
    LeaderboardQuery query;
    std::string expected;
  };
  // The name is percent-encoded byte by byte: unencoded, the "&c=d" in the third case would become
  // a parameter of its own, and each é is two UTF-8 bytes, %C3%A9. From 1 to 100 rows the query is
  // sent; outside that range it is empty, and the name is dropped with it.
  for (const Case& c : std::vector<Case>{
           {{0, "ann"}, ""},  // every entry
           {{10, ""}, "?top=10"},
           {{10, "ann b&c=d"}, "?top=10&around=ann%20b%26c%3Dd"},
           {{100, "\xC3\xA9t\xC3\xA9"}, "?top=100&around=%C3%A9t%C3%A9"},
           {{101, "ann"}, ""},  // more rows than the server cuts: the whole board
           {{-1, "ann"}, ""},
       })
    EXPECT_EQ(LeaderboardAnswer::BoardQueryString(c.query), c.expected) << c.query.top << " " << c.query.around;
}

}  // namespace
}  // namespace sky::sdk
