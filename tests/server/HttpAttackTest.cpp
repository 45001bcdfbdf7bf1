// The attacks the HTTP layer must hold against, each on loopback through the real executable
// in a bounded loop: while one runs, a normal player on another address fetches the board every
// 100 ms and must be answered within 1 s each time, and the server's resident memory (VmRSS)
// must stay within 64 MB of where it started.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/net/HttpTransport.h"
#include "tests/server/ChildServer.h"
#include "tests/server/RawConnection.h"
#include "tests/server/TempFolder.h"

namespace skyserver {
namespace {

using namespace std::chrono_literals;
using test::ChildServer;
using test::RawConnection;
using test::TempFolder;
using Clock = std::chrono::steady_clock;

// Compared with the highest memory reading minus the one taken before the load, not with the total
// size of the process.
constexpr long long kMemoryAllowance = 64ll * 1024 * 1024;
const std::string kKey(64, 'd');
// Has to name the same board as ChildServer's EntriesUrl(): tests upload through that URL, then
// compare sizes or log lines using this path.
const std::string kEntriesPath = "/v1/leaderboards/" + kKey + "/entries";

// The order is relied on: the operator tests replace index 3, the "off" after "--access-log", with
// "-". New default flags belong after it, and extra flags go last.
std::vector<std::string> Flags(const TempFolder& temp, std::vector<std::string> extra = {}) {
  // Tests add many names from loopback: the new-name limit would turn them away.
  std::vector<std::string> flags = {"--db", temp.File("attack.db"), "--access-log", "off",
                                    "--name-rate", "0"};
  flags.insert(flags.end(), extra.begin(), extra.end());
  return flags;
}

// Each extra header must bring its own line end. The final empty line closes the header, so the
// result is a complete request ready to send or to join to others.
std::string Get(const std::string& path, const std::string& extraHeaders = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: skyhop\r\n" + extraHeaders + "\r\n";
}

// The length is taken from the body, so the framing is correct even when the content is meant to
// be refused. Requests with wrong framing are written out by hand in the table of malformed
// requests.
std::string Post(const std::string& path, const std::string& body,
                 const std::string& contentType = "application/json") {
  return "POST " + path + " HTTP/1.1\r\nHost: skyhop\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string UploadJson(const std::string& name, int score, const std::string& device) {
  return nlohmann::json{{"name", name}, {"score", score}, {"device", device}}.dump();
}

/// A normal player (127.0.0.1) fetching the board every 100 ms, and the server's memory.
class Watch {
 public:
  explicit Watch(const ChildServer& server) : server_(server) {
    // Read before the thread starts, and so before the first fetch and before the load that the
    // test adds next.
    baseline_ = server.ResidentBytes();
    client_.readTimeoutMs = 30000;  // a slow answer is measured, not cut off
    // Started in the constructor body, when all members are initialised, including those declared
    // after thread_. It holds this pointer, so a Watch must stay where it was built.
    thread_ = std::thread([this] {
      while (!stop_) {
        const auto start = Clock::now();
        const auto answer = client_.Get(server_.EntriesUrl());
        const auto took = Clock::now() - start;
        // These results are plain members written only by this thread. They may be read only after
        // Stop() has joined it; stop_ is atomic because it is shared while the thread runs.
        slowest_ = std::max(slowest_, took);
        if (!answer.IsSuccess()) ++failures_;
        ++fetches_;
        // One sample per fetch, so a peak that falls between two samples is not seen.
        peak_ = std::max(peak_, server_.ResidentBytes());
        std::this_thread::sleep_for(100ms);
      }
    });
  }
  // A failed ASSERT leaves the test early, and destroying a thread that is still joinable would
  // end the process. Tests declare the Watch after the server, so it stops before the server goes
  // away.
  ~Watch() { Stop(); }

  /// Ends the watch and checks what it saw.
  void ExpectPlayerServedAndMemoryBounded() {
    // Joins the thread first; the checks below read members that it was writing until then.
    Stop();
    EXPECT_EQ(failures_, 0) << "of " << fetches_ << " fetches";
    // Without a minimum, a watch that hardly ran would pass with no failures and no slow fetch.
    EXPECT_GE(fetches_, 5);
    EXPECT_LT(slowest_, 1s) << "slowest fetch: "
                            << std::chrono::duration_cast<std::chrono::milliseconds>(slowest_).count()
                            << " ms";
    EXPECT_LT(peak_ - baseline_, kMemoryAllowance)
        << "memory grew from " << baseline_ << " to " << peak_ << " bytes";
  }

 private:
  void Stop() {
    stop_ = true;
    // The second call, from the destructor, finds nothing to join and does nothing.
    if (thread_.joinable()) thread_.join();
  }

  // Held by reference: the server must outlive the watch.
  const ChildServer& server_;
  sky::sdk::HttpTransport client_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  Clock::duration slowest_{};
  int failures_ = 0;
  int fetches_ = 0;
  long long baseline_ = 0;
  long long peak_ = 0;
};

TEST(HttpAttackTest, ManyRangesGetOneWholeAnswer) {
  TempFolder temp;
  const auto web = temp.path() / "web";
  std::filesystem::create_directories(web);
  const std::string file(256 * 1024, 'w');
  std::ofstream(web / "game.data") << file;
  // The flood runs for its whole 2 s however fast the rounds go: the request limit would answer
  // it with 429 before it tests what a range does.
  ChildServer server(Flags(temp, {"--web", web.string(), "--rate", "0"}));
  ASSERT_GT(server.port(), 0) << server.firstLine();
  sky::sdk::HttpTransport client;
  // Fills the board so that its answer has a real size to compare. Each name gets a device of its
  // own.
  for (int i = 0; i < 50; ++i) {
    const std::string device = "range-device-" + std::to_string(1000 + i) + "-0123456789";
    ASSERT_EQ(client.PostJson(server.EntriesUrl(), UploadJson("r" + std::to_string(i), i, device)).status,
              200);
  }
  // Nothing is uploaded after this, so the size stays valid as the reference for the whole flood.
  const std::string board = client.Get(server.EntriesUrl()).body;
  // Grows by 3 characters at a time from 8 to 6002, which gives 1999 ranges, each asking for the
  // whole file. Honouring them all on the 256 KB file would mean about 500 MB for one answer.
  std::string ranges = "bytes=0-";
  while (ranges.size() < 6000) ranges += ",0-";

  Watch watch(server);
  const auto until = Clock::now() + 2s;
  while (Clock::now() < until) {
    for (const std::string& path : {kEntriesPath, std::string("/game.data")}) {
      // Uses another loopback address than the player, so limits counted per address do not mix
      // the two.
      RawConnection connection("127.0.0.2", server.port());
      ASSERT_TRUE(connection.Send(Get(path, "Range: " + ranges + "\r\n")));
      const auto answer = connection.ReadAnswer();
      ASSERT_TRUE(answer) << path;
      // 200 and not 206: the ranges are ignored and the whole content is sent once.
      EXPECT_EQ(answer->result_int(), 200u) << path;
      EXPECT_EQ(answer->body().size(), path == kEntriesPath ? board.size() : file.size()) << path;
    }
  }
  RawConnection connection("127.0.0.2", server.port());
  ASSERT_TRUE(connection.Send(Get("/game.data", "Range: bytes=0-9\r\n")));
  const auto single = connection.ReadAnswer();
  ASSERT_TRUE(single);
  EXPECT_EQ((*single)["Accept-Ranges"], "none");
  // Even one small range, the first 10 bytes, gets the full file, in line with "Accept-Ranges:
  // none".
  EXPECT_EQ(single->body(), file);
  watch.ExpectPlayerServedAndMemoryBounded();
}

TEST(HttpAttackTest, HeadersSentSlowlyAreCutOffAtTheDeadline) {
  TempFolder temp;
  // The deadline has to cover the whole header. A timer restarted by each received line would
  // never fire, because the lines come 250 ms apart.
  ChildServer server(Flags(temp, {"--request-timeout", "1.5"}));
  ASSERT_GT(server.port(), 0) << server.firstLine();
  Watch watch(server);
  constexpr int kDrips = 40;
  std::vector<std::unique_ptr<RawConnection>> drips;
  for (int i = 0; i < kDrips; ++i) {
    drips.push_back(std::make_unique<RawConnection>(i % 2 ? "127.0.0.2" : "127.0.0.3", server.port()));
    // Only the request line; the empty line that would end the header is never sent.
    ASSERT_TRUE(drips.back()->Send("GET " + kEntriesPath + " HTTP/1.1\r\n"));
  }
  // A header line every 250 ms for 4 s: never idle, never done.
  std::vector<bool> cut(kDrips, false);
  for (int tick = 0; tick < 16; ++tick) {
    for (int i = 0; i < kDrips; ++i) {
      // A failed send shows that the server has closed the connection; it is then left alone for
      // the remaining ticks.
      if (!cut[i] && !drips[i]->Send("X-Drip-" + std::to_string(tick) + ": x\r\n")) cut[i] = true;
    }
    std::this_thread::sleep_for(250ms);
  }
  int closed = 0;
  // The condition groups as (cut or closed) ? 1 : 0. Connections whose sends never failed are
  // asked directly, with up to 500 ms each.
  for (int i = 0; i < kDrips; ++i) closed += cut[i] || drips[i]->ClosedByServer(500) ? 1 : 0;
  EXPECT_EQ(closed, kDrips) << "connections still open 4 s into a 1.5 s header deadline";
  watch.ExpectPlayerServedAndMemoryBounded();
}

TEST(HttpAttackTest, IdleConnectionsDelayNobodyAndAreClosed) {
  TempFolder temp;
  ChildServer server(Flags(temp, {"--idle-timeout", "1"}));
  ASSERT_GT(server.port(), 0) << server.firstLine();
  Watch watch(server);
  constexpr int kIdle = 500;
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < kIdle; ++i) {
    // Ten addresses of 50 connections each, under the per-address cap.
    idle.push_back(std::make_unique<RawConnection>("127.0.1." + std::to_string(1 + i % 10),
                                                   server.port()));
    // Every connection must be open at the start, or the count of closed ones below would prove
    // nothing.
    ASSERT_TRUE(idle.back()->connected()) << i;
  }
  // Longer than the 1 s idle deadline by a good margin, while the player keeps fetching.
  std::this_thread::sleep_for(2500ms);
  int closed = 0;
  for (auto& connection : idle) closed += connection->ClosedByServer(1000) ? 1 : 0;
  EXPECT_EQ(closed, kIdle) << "idle connections still open after the 1 s idle deadline";
  watch.ExpectPlayerServedAndMemoryBounded();
}

TEST(HttpAttackTest, ManyConnectionsFromOneAddressLeaveOthersServed) {
  TempFolder temp;
  // With 64 threads on one address and room for 8, most attempts at any moment should be turned
  // away.
  ChildServer server(Flags(temp, {"--max-connections-per-address", "8"}));
  ASSERT_GT(server.port(), 0) << server.firstLine();
  Watch watch(server);
  std::atomic<int> served{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> flood;
  const auto until = Clock::now() + 3s;
  for (int t = 0; t < 64; ++t) {
    flood.emplace_back([&] {
      while (Clock::now() < until) {
        RawConnection connection("127.0.0.4", server.port());
        // Counts answers on this connection only; one is enough for it to count as served.
        int answers = 0;
        // Kept alive: a request every 50 ms, never idle long enough to be closed for it.
        while (Clock::now() < until && connection.Send(Get(kEntriesPath)) &&
               connection.ReadAnswer(2000)) {
          ++answers;
          std::this_thread::sleep_for(50ms);
        }
        // The conditional picks which of the two counters to increase, so each connection is
        // counted exactly once.
        ++(answers > 0 ? served : refused);
        std::this_thread::sleep_for(50ms);
      }
    });
  }
  // The threads use local variables by reference, so they are joined before any check, and no
  // ASSERT may come between starting and joining them.
  for (std::thread& thread : flood) thread.join();
  EXPECT_GT(refused.load(), 0) << "no connection of the flood was refused";
  // Together with the check above: the cap turns some connections away but does not shut the
  // address out.
  EXPECT_GT(served.load(), 0);
  watch.ExpectPlayerServedAndMemoryBounded();
}

TEST(HttpAttackTest, AHeaderFloodIsCutOffAtTheHeaderLimit) {
  TempFolder temp;
  ChildServer server(Flags(temp));
  ASSERT_GT(server.port(), 0) << server.firstLine();
  Watch watch(server);
  constexpr std::size_t kFloodBytes = 16u * 1024 * 1024;
  // Becomes 3121 lines of 21 bytes, 65541 in all, so a single block is already beyond the 16 KB
  // header limit. It would take 256 blocks to reach kFloodBytes.
  std::string lines;
  while (lines.size() < 64 * 1024) lines += "X-Flood: 0123456789\r\n";
  // Eight connections at a time, again and again for 2 s.
  std::atomic<int> floods{0};
  std::atomic<int> accepted{0};
  std::vector<std::thread> flood;
  const auto until = Clock::now() + 2s;
  for (int t = 0; t < 8; ++t) {
    flood.emplace_back([&] {
      // Ends by the clock or after 5000 rounds, so a server that refuses at once cannot make it
      // spin without limit.
      for (int round = 0; round < 5000 && Clock::now() < until; ++round) {
        RawConnection connection("127.0.0.5", server.port());
        if (!connection.Send("GET " + kEntriesPath + " HTTP/1.1\r\nHost: skyhop\r\n")) continue;
        // Stops when a send fails, which is the expected end, or when the full 16 MB went through,
        // which counts as accepted below.
        while (connection.sent() < kFloodBytes && connection.Send(lines)) {
        }
        ++floods;
        if (connection.sent() >= kFloodBytes) ++accepted;
      }
    });
  }
  for (std::thread& thread : flood) thread.join();
  // Makes the next check meaningful: zero accepted floods says nothing if none was sent.
  EXPECT_GT(floods.load(), 0);
  EXPECT_EQ(accepted.load(), 0) << "of " << floods.load() << " floods the server took 16 MB";
  watch.ExpectPlayerServedAndMemoryBounded();
}

TEST(HttpAttackTest, MalformedOrOversizedRequestsGetTheirOwnError) {
  TempFolder temp;
  ChildServer server(Flags(temp));
  ASSERT_GT(server.port(), 0) << server.firstLine();
  std::string manyFields;
  // These fields take only 1506 bytes together, so the request is refused for their number and not
  // for the 16 KB size.
  for (int i = 0; i < 101; ++i) manyFields += "X-Field-" + std::to_string(i) + ": v\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    unsigned status;
    const char* message;  ///< part of the "error" text
  };
  // Several rows sit one step past a limit, and the message tells which rule refused them. A body
  // of 16 KB + 1 is too large for events but not for uploads, where it fails as JSON instead; the
  // form content type does not change that verdict.
  const Case cases[] = {
      {"header line without a colon", Get(kEntriesPath, "NoColonHere\r\n"), 400, "header"},
      {"two different lengths",
       "POST /v1/events HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\nhello12", 400,
       "Content-Length"},
      {"length and chunked",
       "POST /v1/events HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
       "5\r\nhello\r\n0\r\n\r\n",
       400, "Content-Length"},
      {"not a request line", "HELLO THERE\r\n\r\n", 400, "request line"},
      {"101 header fields", Get(kEntriesPath, manyFields), 431, "header fields"},
      {"a 17 KB header", Get(kEntriesPath, "X-Big: " + std::string(17000, 'a') + "\r\n"), 431,
       "16 KB"},
      {"9 KB form body", Post(kEntriesPath, "a=" + std::string(9000, 'b'),
                               "application/x-www-form-urlencoded"),
       400, "not valid JSON"},
      {"5 MB + 1 upload body", Post(kEntriesPath, std::string(5 * 1024 * 1024 + 1, 'b'),
                                     "application/x-www-form-urlencoded"),
       413, "larger than 5 MB"},
      {"16 KB + 1 upload body", Post(kEntriesPath, std::string(16 * 1024 + 1, 'b'),
                                      "application/x-www-form-urlencoded"),
       400, "not valid JSON"},
      {"16 KB + 1 JSON body", Post("/v1/events", std::string(16 * 1024 + 1, ' ')), 413,
       "larger than 16 KB"},
      {"empty body", Post(kEntriesPath, ""), 400, "empty"},
      {"malformed JSON", Post(kEntriesPath, "{\"name\":"), 400, "not valid JSON"},
  };
  for (const Case& c : cases) {
    // A new connection for each row, since the server may close one after refusing its request.
    RawConnection connection("127.0.0.6", server.port());
    // The result is ignored on purpose: the server may answer and close before it has taken all of
    // a 5 MB body, and only the answer counts.
    connection.Send(c.bytes);
    const auto answer = connection.ReadAnswer();
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ(answer->result_int(), c.status) << c.what;
    const auto json = nlohmann::json::parse(answer->body(), nullptr, false);
    ASSERT_TRUE(json.is_object() && json.contains("error")) << c.what << ": " << answer->body();
    EXPECT_NE(json["error"].get<std::string>().find(c.message), std::string::npos)
        << c.what << ": " << answer->body();
  }
}

TEST(HttpAttackTest, PipelinedRequestsAreAnsweredInOrder) {
  TempFolder temp;
  ChildServer server(Flags(temp));
  ASSERT_GT(server.port(), 0) << server.firstLine();
  RawConnection connection("127.0.0.7", server.port());
  for (int round = 0; round < 3; ++round) {
    const std::string name = "Pipe" + std::to_string(round);
    // All five requests go out in one send, so the later ones are waiting while the first is
    // handled.
    ASSERT_TRUE(connection.Send(
        Get(kEntriesPath) + Post(kEntriesPath, UploadJson(name, 100 - round, "pipe-device-0123456789")) +
        Get("/v1/nothing") + "HEAD " + kEntriesPath + " HTTP/1.1\r\nHost: skyhop\r\n\r\n" +
        Get(kEntriesPath)));
    const auto before = connection.ReadAnswer();
    const auto upload = connection.ReadAnswer();
    const auto missing = connection.ReadAnswer();
    // The answer to HEAD announces a length but has no body; without the flag the reader would
    // take the next answer's bytes for it.
    const auto head = connection.ReadAnswer(5000, /*toHead=*/true);
    const auto after = connection.ReadAnswer();
    ASSERT_TRUE(before && upload && missing && head && after) << "round " << round;
    EXPECT_EQ(before->result_int(), 200u);
    // Each round adds one name, so this first fetch sees 0, 1 and then 2 entries. One more would
    // mean that the upload behind it had been handled first.
    EXPECT_EQ(nlohmann::json::parse(before->body()).size(), static_cast<std::size_t>(round));
    EXPECT_EQ(upload->result_int(), 200u);
    EXPECT_EQ(nlohmann::json::parse(upload->body())["score"], 100 - round);
    EXPECT_EQ(missing->result_int(), 404u);
    EXPECT_EQ(head->result_int(), 200u);
    EXPECT_TRUE(head->body().empty());
    // HEAD and the last GET both follow the upload, so they describe the same board and their
    // lengths must agree.
    EXPECT_EQ((*head)["Content-Length"], std::to_string(after->body().size()));
    // Scores fall from 100 to 99 to 98, so the newest name is the best and stands first.
    EXPECT_EQ(nlohmann::json::parse(after->body())[0]["name"], name);
  }
}

TEST(HttpOperatorTest, AccessLogLinesNameEachRequestButNeverTheSecret) {
  TempFolder temp;
  std::vector<std::string> flags = Flags(temp);
  flags[3] = "-";  // the access log on stdout
  ChildServer server(flags);
  ASSERT_GT(server.port(), 0) << server.firstLine();
  // Sent once in an upload body and once in a query string, the two places from which it could
  // reach the log.
  const std::string secret = "very-secret-device-0123456789";
  sky::sdk::HttpTransport client;
  ASSERT_EQ(client.PostJson(server.EntriesUrl(), UploadJson("Ana", 12, secret)).status, 200);
  ASSERT_EQ(client.Get(server.EntriesUrl()).status, 200);
  // The path hides a line break and a space. The log must show them as \x0a and \x20, or one
  // request could write what looks like a second entry.
  EXPECT_EQ(client.Get(server.Url("/v1/missing%0aFAKE%20200?device=" + secret)).status, 404);

  EXPECT_EQ(server.Signal(SIGTERM), 0);
  // Read after the server has been stopped, so the output is complete.
  const std::string output = server.ReadRest();
  EXPECT_EQ(output.find(secret), std::string::npos) << output;
  const std::regex line(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 127\.0\.0\.1 (GET|POST) (\S+) (\d{3}) \d+\.\d{3}ms)");
  std::vector<std::string> lines;
  // Only text that ends in a line break counts as a line.
  for (std::size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(output.substr(start, end - start));
  }
  // Three requests and the closing message; a forged extra line would raise the count.
  ASSERT_EQ(lines.size(), 4u) << output;
  // Lines are written as answers complete, so requests on different connections may swap.
  std::multiset<std::string> logged;
  for (int i = 0; i < 3; ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[i], match, line)) << lines[i];
    logged.insert(match[1].str() + " " + match[2].str() + " " + match[3].str());
  }
  // The third path has lost its query string, and with it the secret.
  const std::multiset<std::string> expected = {"POST " + kEntriesPath + " 200",
                                               "GET " + kEntriesPath + " 200",
                                               "GET /v1/missing\\x0aFAKE\\x20200 404"};
  EXPECT_EQ(logged, expected);
  EXPECT_EQ(lines[3], "skyhop-server stopped on SIGTERM");
}

TEST(HttpOperatorTest, AStdoutNobodyReadsNeitherStallsAnswersNorShutdown) {
  TempFolder temp;
  // The request limit is off because 3000 quick requests from one address must all be answered
  // with 404, not 429.
  std::vector<std::string> flags = Flags(temp, {"--rate", "0"});
  flags[3] = "-";  // the access log on stdout
  ChildServer server(flags);
  ASSERT_GT(server.port(), 0) << server.firstLine();
  // Far more log than a pipe holds, and the test never reads it.
  sky::sdk::HttpTransport client;
  // By the format checked in the test above, a line is at least 65 bytes, so this writes about 195
  // KB, more than the usual 64 KB of a Linux pipe.
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(client.Get(server.Url("/v1/nothing-" + std::to_string(i))).status, 404) << i;
  }
  const auto start = Clock::now();
  EXPECT_EQ(server.Signal(SIGTERM), 0);
  EXPECT_LT(Clock::now() - start, 6s);  // the log gives up waiting for its reader after 2 s
}

TEST(HttpOperatorTest, AMissingWebFolderRefusesToStart) {
  TempFolder temp;
  ChildServer server(Flags(temp, {"--web", temp.File("no-such-folder")}));
  // Port 0 means that the server never reported one. It must then exit by itself with code 1, and
  // its first line must name the folder so that an operator can see the cause.
  EXPECT_EQ(server.port(), 0);
  EXPECT_EQ(server.Wait(), 1);
  EXPECT_NE(server.firstLine().find("no-such-folder"), std::string::npos) << server.firstLine();
}

}  // namespace
}  // namespace skyserver
