// The service over real HTTP on loopback: status codes, error bodies, ETag revalidation, rate
// limits, analytics intake and the web folder.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <httplib.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/server/TestServer.h"

namespace skyserver {
namespace {

using test::Key;
using test::TestServer;
using Json = nlohmann::json;

// The owner used by default in these tests. It is long enough to pass the device check, which
// refuses "short" in the table below; a test that needs a second owner passes another id.
const std::string kDevice = "device-0123456789abcdef";

// Status 0 stands for "no answer at all", so a failed connection fails a status check instead of
// looking like a reply.
struct RawAnswer {
  int status = 0;
  std::string body;
  httplib::Headers headers;
};

/// Any method, the path exactly as given (no normalising of ".."), optional extra headers.
RawAnswer Raw(const TestServer& server, const std::string& method, const std::string& path,
              const std::string& body = {}, const httplib::Headers& headers = {}) {
  // A new client for each call, so no kept-alive connection or default header carries over from
  // one request to the next.
  httplib::Client client("127.0.0.1", server.port());
  // Without this httplib would encode the path itself, and a path such as "/%2e%2e/outside.txt"
  // would not reach the server as written.
  client.set_url_encode(false);
  httplib::Request request;
  request.method = method;
  request.path = path;
  request.headers = headers;
  // A body passed with GET or HEAD is dropped. Other methods carry the JSON type even when the
  // body is empty, as in the DELETE row.
  if (method != "GET" && method != "HEAD") {
    request.body = body;
    request.headers.emplace("Content-Type", "application/json");
  }
  httplib::Response response;
  httplib::Error error = httplib::Error::Success;
  // A transport failure gives the default answer with status 0; the error value itself is not
  // reported.
  if (!client.send(request, response, error)) return {};
  return {response.status, response.body, response.headers};
}

// A missing header reads as an empty string, so comparing with "" is how tests check that a header
// was not sent.
std::string Header(const RawAnswer& answer, const std::string& name) {
  const auto found = answer.headers.find(name);
  return found == answer.headers.end() ? std::string() : found->second;
}

// Nothing is checked here: a score of -1 or a name of 33 characters goes out as given, which the
// refusal rows depend on.
std::string UploadBody(const std::string& name, long long score, const std::string& device = kDevice) {
  return Json{{"name", name}, {"score", score}, {"device", device}}.dump();
}

// Runs one table against one server. The only upload expected to succeed stands last, so the
// earlier rows see a board on which nothing was stored.
TEST(HttpApiTest, StatusCodesAndJsonErrors) {
  TestServer server;
  const std::string entries = "/v1/leaderboards/" + Key() + "/entries";
  struct Case {
    std::string method;
    std::string path;
    std::string body;
    int status;
    const char* allow;  ///< expected Allow header for 405
    const char* field = nullptr;  ///< the refused member a 400 names
  };
  // Refusals come in pairs that are easy to mix up. A malformed board id is 400 but an unknown
  // route is 404; "/1/recording" is well formed with nothing behind it, so 404, while "/01" and
  // "/-1" are not valid ranks, so 400. A new row that stores something belongs after the rows that
  // need an empty board.
  const Case cases[] = {
      {"GET", entries, "", 200, nullptr},
      {"GET", "/v1/leaderboards/" + std::string(64, 'A') + "/entries", "", 400, nullptr},
      {"GET", "/v1/leaderboards/abc/entries", "", 400, nullptr},
      {"POST", "/v1/leaderboards/abc/entries", UploadBody("Ana", 1), 400, nullptr},
      {"GET", entries + "/", "", 404, nullptr},
      {"GET", "/v1/leaderboards/" + Key(), "", 404, nullptr},
      {"GET", "/v1/leaderboards", "", 404, nullptr},
      {"GET", "/v1/other", "", 404, nullptr},
      {"GET", "/index.html", "", 404, nullptr},  // no web folder configured
      {"DELETE", entries, "", 405, "GET, HEAD, POST"},
      {"PUT", entries, "{}", 405, "GET, HEAD, POST"},
      {"GET", "/v1/events", "", 405, "POST"},
      {"POST", entries, "not json", 400, nullptr},
      {"POST", entries, UploadBody("Ana", -1), 400, nullptr, "score"},
      {"POST", entries, UploadBody("Ana", 2000000001), 400, nullptr, "score"},
      {"POST", entries, UploadBody("", 10), 400, nullptr, "name"},
      {"POST", entries, UploadBody(std::string(33, 'n'), 10), 400, nullptr, "name"},
      {"POST", entries, UploadBody("Ana ", 10), 400, nullptr, "name"},
      {"POST", entries, UploadBody("Ana", 10, "short"), 400, nullptr, "device"},
      // Uploads carry their recording, so they may pass 16 KB (the 5 MB limit: HttpAttackTest).
      {"POST", entries, std::string(16 * 1024 + 1, ' '), 400, nullptr},
      {"POST", "/v1/events", std::string(20000, '['), 413, nullptr},
      {"GET", entries + "/1/recording", "", 404, nullptr},
      {"GET", entries + "/01/ghost", "", 400, nullptr},
      {"GET", entries + "/-1/recording", "", 400, nullptr},
      {"POST", entries + "/1/ghost", "{}", 405, "GET, HEAD"},
      {"GET", entries + "/1/other", "", 404, nullptr},
      {"POST", "/v1/events", R"({"events":[{"name":"x y","time":1}]})", 400, nullptr},
      {"POST", entries, UploadBody("Ana", 10), 200, nullptr},
  };
  for (const Case& c : cases) {
    const RawAnswer answer = Raw(server, c.method, c.path, c.body);
    // Path and body are cut because some bodies run to 20000 characters. The trace covers the
    // checks below it up to the end of this pass of the loop.
    SCOPED_TRACE(c.method + " " + c.path.substr(0, 90) + " " + c.body.substr(0, 60));
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(Header(answer, "Content-Type"), "application/json");
    // With exceptions off, a body that is not JSON becomes a discarded value, so it is reported as
    // a failed check for this row rather than as a thrown error.
    const Json json = Json::parse(answer.body, nullptr, false);
    if (c.status >= 400) {
      // Must hold before value() is called below, which throws on anything but an object. A
      // failure here ends the whole test, not just the row.
      ASSERT_TRUE(json.is_object());
      EXPECT_TRUE(json.contains("error") && json["error"].is_string()) << answer.body;
      // Rows that name no field expect the member to be absent or empty, so an error that blames a
      // field needlessly fails too.
      EXPECT_EQ(json.value("field", ""), c.field ? c.field : "") << answer.body;
    } else {
      EXPECT_FALSE(json.is_discarded()) << answer.body;
    }
    // Only rows that give an Allow value check the header; the others say nothing about it.
    if (c.allow) {
      EXPECT_EQ(Header(answer, "Allow"), c.allow);
    }
  }
}

TEST(HttpApiTest, UploadThenFetchEveryEntryWithRank) {
  TestServer server;
  ASSERT_EQ(server.Upload("Ana", 125, kDevice).status, 200);
  ASSERT_EQ(server.Upload("Bo", 90, "device-bo-0123456789").status, 200);
  // Lower scores are better: 80 replaces 125 as "improved". The later 200 is "kept", and that
  // answer reports the stored 80, not the score just sent.
  const auto improved = server.Upload("Ana", 80, kDevice);
  ASSERT_EQ(improved.status, 200);
  EXPECT_EQ(Json::parse(improved.body),
            (Json{{"name", "Ana"}, {"score", 80}, {"outcome", "improved"}}));
  const auto kept = server.Upload("Ana", 200, kDevice);
  EXPECT_EQ(Json::parse(kept.body), (Json{{"name", "Ana"}, {"score", 80}, {"outcome", "kept"}}));

  // Another device may not touch a name that is already held, not even with a better score. The
  // fetch below still finds 80, so the 1 was not stored.
  const auto taken = server.Upload("Ana", 1, "intruder-0123456789");
  EXPECT_EQ(taken.status, 409);
  EXPECT_TRUE(Json::parse(taken.body).contains("error"));

  const auto fetched = server.client.Get(server.EntriesUrl());
  ASSERT_TRUE(fetched.IsSuccess());
  const Json board = Json::parse(fetched.body);
  // Three accepted uploads for Ana and one for Bo leave two entries, one per name.
  ASSERT_EQ(board.size(), 2u);
  EXPECT_EQ(board[0]["name"], "Ana");
  EXPECT_EQ(board[0]["score"], 80);
  EXPECT_EQ(board[0]["rank"], 1);
  EXPECT_EQ(board[1]["name"], "Bo");
  EXPECT_EQ(board[1]["rank"], 2);
  EXPECT_TRUE(board[0]["date"].is_string());
  // The time comes from the clock, so only its shape is checked: 20 characters, ending in Z.
  EXPECT_EQ(board[0]["date"].get<std::string>().size(), std::string("2024-05-01T12:51:30Z").size());
  EXPECT_EQ(board[0]["date"].get<std::string>().back(), 'Z');
  // A name of several-byte characters comes back exactly.
  const std::string name = "J\xC3\xBCrgen \xF0\x9F\x9A\x80";
  // A score of 70 beats Ana's 80, which puts this name at index 0 where the next line looks for
  // it. The same device already holds Ana, so one device can own several names.
  ASSERT_EQ(server.Upload(name, 70, kDevice).status, 200);
  EXPECT_EQ(Json::parse(server.client.Get(server.EntriesUrl()).body)[0]["name"], name);
}

TEST(HttpApiTest, ETagAnswers304UntilTheBoardChanges) {
  TestServer server;
  ASSERT_EQ(server.Upload("Ana", 125, kDevice).status, 200);
  const auto first = server.client.Get(server.EntriesUrl());
  ASSERT_TRUE(first.IsSuccess());
  // Looked up in lower case here and as "ETag" further down; the lookup has to ignore case for
  // both to work.
  const std::string* etagHeader = first.FindHeader("etag");
  ASSERT_NE(etagHeader, nullptr);
  const std::string etag = *etagHeader;

  const auto same = server.client.Get(server.EntriesUrl(), {{"If-None-Match", etag}});
  EXPECT_EQ(same.status, 304);
  EXPECT_TRUE(same.body.empty());
  // The header may hold a list, and a weak form of a tag counts as a match. The unrelated "x"
  // comes first, so reading only the first tag would fail here.
  EXPECT_EQ(server.client.Get(server.EntriesUrl(), {{"If-None-Match", "\"x\", W/" + etag}}).status,
            304);
  // A slower time changes nothing, so the tag still holds.
  ASSERT_EQ(server.Upload("Ana", 300, kDevice).status, 200);
  EXPECT_EQ(server.client.Get(server.EntriesUrl(), {{"If-None-Match", etag}}).status, 304);
  // A better time does change the board.
  ASSERT_EQ(server.Upload("Ana", 100, kDevice).status, 200);
  // The board went from 125 to 100, so the old tag must bring a full answer with a new tag and the
  // new score.
  const auto changed = server.client.Get(server.EntriesUrl(), {{"If-None-Match", etag}});
  EXPECT_EQ(changed.status, 200);
  ASSERT_NE(changed.FindHeader("ETag"), nullptr);
  EXPECT_NE(*changed.FindHeader("ETag"), etag);
  EXPECT_EQ(Json::parse(changed.body)[0]["score"], 100);
  // Another board, and another database holding the same history, never share a tag.
  EXPECT_EQ(server.client.Get(server.EntriesUrl(Key('c')), {{"If-None-Match", etag}}).status, 200);
  // This server receives the same first upload that the tag was issued for, so a tag built only
  // from the number of changes or the scores would wrongly match.
  TestServer other;
  ASSERT_EQ(other.Upload("Ana", 125, kDevice).status, 200);
  EXPECT_EQ(other.client.Get(other.EntriesUrl(), {{"If-None-Match", etag}}).status, 200);
}

TEST(HttpApiTest, TooManyRequestsPerAddressAndPerDevice) {
  {
    ServerSettings settings = TestServer::DefaultSettings();
    // Three requests use up the burst and the fourth is refused. The slow rate keeps the refill
    // during the test far below one token.
    settings.router.perAddress = {/*ratePerSecond=*/0.01, /*burst=*/3};
    TestServer server(settings);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(server.client.Get(server.EntriesUrl()).status, 200) << i;
    const auto limited = server.client.Get(server.EntriesUrl());
    EXPECT_EQ(limited.status, 429);
    ASSERT_NE(limited.FindHeader("Retry-After"), nullptr);
    // One token at 0.01 per second: 100 s, less the little time the three requests took.
    EXPECT_GE(std::stoi(*limited.FindHeader("Retry-After")), 99);
    EXPECT_LE(std::stoi(*limited.FindHeader("Retry-After")), 100);
    EXPECT_TRUE(Json::parse(limited.body).contains("error"));
  }
  {
    ServerSettings settings = TestServer::DefaultSettings();
    // Uploads with scores 10 and 9 use both tokens, so the third one, 8, is refused.
    settings.router.perDevice = {/*ratePerSecond=*/0.5, /*burst=*/2};
    TestServer server(settings);
    EXPECT_EQ(server.Upload("Ana", 10, kDevice).status, 200);
    EXPECT_EQ(server.Upload("Ana", 9, kDevice).status, 200);
    const auto limited = server.Upload("Ana", 8, kDevice);
    EXPECT_EQ(limited.status, 429);
    ASSERT_NE(limited.FindHeader("Retry-After"), nullptr);
    // A little has refilled since the first upload, so the true wait is just under 2 s; a value
    // rounded down to 1 would fail.
    EXPECT_EQ(*limited.FindHeader("Retry-After"), "2");  // one token at 0.5 per second
    // Each device has its own allowance, so this upload passes while kDevice is still limited.
    EXPECT_EQ(server.Upload("Bo", 8, "other-device-0123456789").status, 200);
    // Refused uploads were not stored.
    const Json board = Json::parse(server.client.Get(server.EntriesUrl()).body);
    ASSERT_EQ(board.size(), 2u);
    // Bo's 8 ranks first, so Ana is second. Her 9 shows that the refused 8 left no trace.
    EXPECT_EQ(board[1]["name"], "Ana");
    EXPECT_EQ(board[1]["score"], 9);
  }
}

TEST(HttpApiTest, EventBatchesAreStoredWhole) {
  TestServer server;
  const std::string url = server.Url("/v1/events");
  const auto accepted = server.client.PostJson(url, R"({"events":[
      {"name":"level_up","params":{"level":3},"time":1714567890123},
      {"name":"level_up","params":{"level":4},"time":1714567890999},
      {"name":"skipped_level_data","params":{"new_level":-1},"time":1714567891000}]})");
  ASSERT_EQ(accepted.status, 200);
  EXPECT_EQ(Json::parse(accepted.body), (Json{{"accepted", 3}}));
  // Counted in the server's own store, not taken from the HTTP answer, so "accepted" is checked
  // against what was really kept.
  EXPECT_EQ(server.app().events().Count(), 3);
  // One bad event refuses the whole batch.
  const auto refused = server.client.PostJson(
      url, R"({"events":[{"name":"level_up","time":1},{"name":"level up","time":2}]})");
  EXPECT_EQ(refused.status, 400);
  // The first event of the refused batch is valid on its own; a count of 4 would mean that it had
  // been stored before the second was rejected.
  EXPECT_EQ(server.app().events().Count(), 3);
  // Stays empty if no row matches, and the parse below then throws, so a missing event cannot pass
  // unnoticed.
  std::string params;
  server.app().database().Read([&](SqliteConnection& db) {
    // The device time is unique to the third event of the accepted batch and picks out its row.
    auto row = db.Query("SELECT params FROM events WHERE device_time_ms = 1714567891000");
    if (row.Step()) params = row.Text(0);
  });
  EXPECT_EQ(Json::parse(params), (Json{{"new_level", -1}}));
}

TEST(HttpApiTest, WebFolderIsServedWithoutEscapingIt) {
  test::TempFolder temp;
  std::filesystem::create_directories(temp.path() / "web");
  std::ofstream(temp.path() / "web" / "index.html") << "<p>skyhop</p>";
  // Lies directly beside the web folder, so a single ".." step would reach it.
  std::ofstream(temp.path() / "outside.txt") << "private";
  ServerSettings settings = TestServer::DefaultSettings();
  settings.webFolder = (temp.path() / "web").string();
  TestServer server(settings);

  const RawAnswer home = Raw(server, "GET", "/");
  EXPECT_EQ(home.status, 200);
  EXPECT_EQ(home.body, "<p>skyhop</p>");
  EXPECT_EQ(Header(home, "Content-Type"), "text/html; charset=utf-8");
  // The same step upwards written plainly, with encoded dots, with an encoded slash and with an
  // encoded backslash. "/missing.js" is an ordinary missing file and must get the same 404.
  for (const char* path : {"/../outside.txt", "/%2e%2e/outside.txt", "/..%2foutside.txt",
                           "/%2E%2E%5Coutside.txt", "/missing.js"}) {
    const RawAnswer answer = Raw(server, "GET", path);
    EXPECT_EQ(answer.status, 404) << path;
    // The status alone is not enough: a 404 that carried the file's text would still have given it
    // away.
    EXPECT_EQ(answer.body.find("private"), std::string::npos) << path;
  }
  EXPECT_EQ(Raw(server, "POST", "/index.html", "{}").status, 405);
  // The API still answers next to the web folder.
  EXPECT_EQ(Raw(server, "GET", "/v1/leaderboards/" + Key() + "/entries").body, "[]");
}

TEST(HttpApiTest, WebFilesAreCompressedWhenAcceptedAndRevalidatedByTag) {
  test::TempFolder temp;
  const auto web = temp.path() / "web";
  std::filesystem::create_directories(web);
  std::string wasm;
  // Each piece is 13 characters, 52000 in all, and repeats every seven pieces, so it compresses
  // well.
  for (int i = 0; i < 4000; ++i) wasm += "skyhop wasm " + std::to_string(i % 7);
  std::ofstream(web / "skyhop.wasm", std::ios::binary) << wasm;
  std::ofstream(web / "icon.png", std::ios::binary) << "not really a png, and not to be compressed";
  std::ofstream(web / "manifest.webmanifest") << "{}";
  ServerSettings settings = TestServer::DefaultSettings();
  settings.webFolder = web.string();
  TestServer server(settings);

  struct Case {
    const char* name;
    const char* path;
    const char* acceptEncoding;  ///< null: no header
    bool gzipped;
  };
  // A weight of 0 means that the client refuses gzip, so finding the word "gzip" in the header is
  // not enough. The last row shows that a PNG is sent as it is even when gzip is accepted.
  const Case cases[] = {
      {"wasm, gzip accepted", "/skyhop.wasm", "gzip, deflate, br", true},
      {"wasm, gzip with a weight", "/skyhop.wasm", "br;q=1.0, gzip;q=0.5", true},
      {"wasm, gzip refused", "/skyhop.wasm", "gzip;q=0", false},
      {"wasm, no header", "/skyhop.wasm", nullptr, false},
      {"png, gzip accepted", "/icon.png", "gzip", false},
  };
  std::map<std::string, std::string> tags;  // encoding -> tag
  for (const Case& c : cases) {
    httplib::Headers headers;
    if (c.acceptEncoding) headers.emplace("Accept-Encoding", c.acceptEncoding);
    const RawAnswer answer = Raw(server, "GET", c.path, {}, headers);
    EXPECT_EQ(answer.status, 200) << c.name;
    EXPECT_EQ(Header(answer, "Content-Encoding"), c.gzipped ? "gzip" : "") << c.name;
    EXPECT_EQ(Header(answer, "Cache-Control"), "no-cache") << c.name;
    EXPECT_FALSE(Header(answer, "ETag").empty()) << c.name;
    if (std::string(c.path) == "/skyhop.wasm") {
      EXPECT_EQ(answer.body, wasm) << c.name;  // the client inflates what it was sent
      EXPECT_EQ(Header(answer, "Content-Type"), "application/wasm") << c.name;
      // Checked on the uncompressed answers too: a cache has to know that the choice depends on
      // the request, whichever form it holds.
      EXPECT_EQ(Header(answer, "Vary"), "Accept-Encoding") << c.name;
      // Two rows write each key and the later one wins; the revalidation below uses these tags.
      tags[c.gzipped ? "gzip" : "identity"] = Header(answer, "ETag");
    }
  }
  EXPECT_NE(tags["gzip"], tags["identity"]) << "each encoding has its own tag";
  EXPECT_EQ(Header(Raw(server, "GET", "/manifest.webmanifest"), "Content-Type"), "application/manifest+json");

  // An unchanged file is a 304; a changed one is sent again.
  EXPECT_EQ(Raw(server, "GET", "/skyhop.wasm", {}, {{"If-None-Match", tags["identity"]}}).status, 304);
  // The gzip tag is sent together with the header that selects gzip, since a tag matches only the
  // encoding it was issued for.
  EXPECT_EQ(Raw(server, "GET", "/skyhop.wasm", {}, {{"If-None-Match", tags["gzip"]}, {"Accept-Encoding", "gzip"}}).status,
            304);
  std::filesystem::last_write_time(web / "skyhop.wasm", std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  // The new content is 7 bytes longer and has a new write time. The stream closes at the end of
  // the statement, so the file is complete before the next request.
  std::ofstream(web / "skyhop.wasm", std::ios::binary) << wasm << "changed";
  const RawAnswer changed = Raw(server, "GET", "/skyhop.wasm", {}, {{"If-None-Match", tags["identity"]}});
  EXPECT_EQ(changed.status, 200);
  // The body is compared as well, so an answer from a stale copy in memory would fail.
  EXPECT_EQ(changed.body, wasm + "changed");
}

}  // namespace
}  // namespace skyserver
