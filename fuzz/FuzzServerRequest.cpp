// libFuzzer target over everything a client controls, from the raw bytes of a connection to
// the router's answer, with a real database and web folder. Beyond "no crash, no sanitizer
// report" it checks what must hold for any input: no 500, every error is a JSON object with an
// "error" string, a fetched board is a JSON array, a stored score is never above the uploaded
// one, nothing outside the web folder is ever served, the parser's refusals are 400, 413 or
// 431, and no accepted request is over the limits.
//
// Input layout: byte 0 bit 4 set: the rest is what a client sent on one connection, parsed as
// the server parses it (several pipelined requests may follow each other). Otherwise byte 0
// picks the method (bits 0-2) and whether the path is replaced by the entries path of a valid
// board key (bit 3); then the path up to '\n', the If-None-Match value up to the next '\n', and
// the rest is the body.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/buffer.hpp>
#include <nlohmann/json.hpp>

#include "server/Database.h"
#include "server/HttpParsing.h"
#include "server/ServiceRouter.h"
#include "server/SqliteEventStore.h"
#include "server/SqliteLeaderboardStore.h"
#include "server/StaticFiles.h"
#include "server/Validation.h"

namespace {

using Json = nlohmann::json;

constexpr std::string_view kOutsideSecret = "text that lives outside the web folder";
const char* const kMethods[] = {"GET", "POST", "HEAD", "PUT", "DELETE", "PATCH", "OPTIONS", "GE"};

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

struct Fixture {
  Fixture() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "skyhop-fuzz-XXXXXX").string();
    Require(mkdtemp(pattern.data()) != nullptr);
    folder = pattern;
    std::filesystem::create_directories(folder / "web" / "sub");
    std::ofstream(folder / "web" / "index.html") << "<p>home</p>";
    std::ofstream(folder / "web" / "sub" / "a.js") << "let a = 1;";
    std::ofstream(folder / "outside.txt") << kOutsideSecret;

    skyserver::DatabaseSettings settings;
    settings.path = (folder / "fuzz.db").string();
    database = std::make_unique<skyserver::Database>(settings);
    boards = std::make_unique<skyserver::SqliteLeaderboardStore>(*database);
    events = std::make_unique<skyserver::SqliteEventStore>(*database);
    web = std::make_unique<skyserver::StaticFiles>(folder / "web");
    skyserver::RouterSettings limits;
    limits.perAddress = {0, 1};  // off: a fuzzer stuck behind 429 explores nothing
    limits.perDevice = {0, 1};
    limits.newNamesPerAddress = {0, 1};
    router = std::make_unique<skyserver::ServiceRouter>(*boards, *events, web.get(),
                                                        database->instanceId(), limits);
  }
  ~Fixture() {
    router.reset();
    events.reset();
    boards.reset();
    database.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::filesystem::path folder;
  std::unique_ptr<skyserver::Database> database;
  std::unique_ptr<skyserver::SqliteLeaderboardStore> boards;
  std::unique_ptr<skyserver::EventStore> events;
  std::unique_ptr<skyserver::StaticFiles> web;
  std::unique_ptr<skyserver::ServiceRouter> router;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

std::string_view TakeLine(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

void CheckValidators(std::string_view text) {
  const long codePoints = skyserver::CountUtf8CodePoints(text);
  if (skyserver::CheckUserName(text).empty()) {
    Require(codePoints >= 1 && codePoints <= 32);
  }
  if (skyserver::CheckPublicKey(text).empty()) Require(text.size() == 64);
  (void)skyserver::ParseUploadBody(text);
  (void)skyserver::ParseEventBatch(text);
}

void CheckAnswer(const skyserver::ApiRequest& request, const skyserver::ApiResponse& response) {
  const std::string_view body = response.Body();
  Require(response.status != 500);
  Require(body.find(kOutsideSecret) == std::string_view::npos);
  if (response.status >= 400) {
    const Json error = Json::parse(body, nullptr, false);
    Require(error.is_object() && error.contains("error") && error["error"].is_string());
  }

  const bool isEntries = request.path.rfind("/v1/leaderboards/", 0) == 0;
  if (isEntries && response.status == 200 && request.method != "POST") {
    Require(Json::parse(body, nullptr, false).is_array());
  }
  if (isEntries && response.status == 200 && request.method == "POST") {
    const auto upload = std::get<skyserver::UploadBody>(skyserver::ParseUploadBody(request.body));
    const Json answer = Json::parse(body, nullptr, false);
    Require(answer.is_object() && answer["score"].get<std::int64_t>() <= upload.score);
  }
}

/// What one connection sent, request after request, as the server's sessions parse it.
void FuzzConnectionBytes(Fixture& fixture, std::string_view bytes) {
  constexpr int kMaxRequestsPerInput = 8;
  const skyserver::HttpLimits limits;
  for (int served = 0; served < kMaxRequestsPerInput && !bytes.empty(); ++served) {
    skyserver::RequestParser parser;
    skyserver::ApplyLimits(parser, limits);
    parser.eager(true);
    boost::system::error_code error;
    const std::size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), error);
    bytes.remove_prefix(used);
    if (error == boost::beast::http::error::need_more) {
      // The connection ends here: a request cut short is never routed.
      parser.put_eof(error);
      if (!parser.is_done()) return;
    }
    if (error) {
      const skyserver::HttpRefusal refusal = skyserver::RefusalFor(error);
      Require(refusal.status == 400 || refusal.status == 413 || refusal.status == 431);
      return;  // the server answers and closes
    }
    if (!parser.is_done()) return;
    skyserver::HttpRequest& request = parser.get();
    Require(request.body().size() <= std::max(limits.maxBodyBytes, limits.maxUploadBodyBytes));
    if (const auto refusal = skyserver::CheckHeader(request, limits)) {
      Require(refusal->status == 431);
      return;
    }
    const std::size_t targetSize = request.target().size();
    const skyserver::ApiRequest api = skyserver::ToApiRequest(request, "127.0.0.1");
    Require(api.path.size() <= targetSize);
    CheckAnswer(api, fixture.router->Handle(api));
    if (!request.keep_alive()) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Fixture& fixture = TheFixture();
  const std::uint8_t selector = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (selector & 0x10) {
    FuzzConnectionBytes(fixture, rest);
    return 0;
  }

  skyserver::ApiRequest request;
  request.method = kMethods[selector & 7];
  request.path = std::string(TakeLine(rest));
  if (selector & 8) request.path = "/v1/leaderboards/" + std::string(64, 'f') + "/entries";
  request.ifNoneMatch = std::string(TakeLine(rest));
  request.body = std::string(rest);
  request.remoteAddress = "127.0.0.1";

  CheckValidators(request.body);
  CheckValidators(request.path);
  CheckAnswer(request, fixture.router->Handle(request));
  return 0;
}
