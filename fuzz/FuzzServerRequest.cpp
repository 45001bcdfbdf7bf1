// libFuzzer target over everything a client controls: method, path, If-None-Match and body go
// through the real router with a real database and web folder. Beyond "no crash, no sanitizer
// report" it checks what must hold for any input: no 500, every error is a JSON object with an
// "error" string, a fetched board is a JSON array, a stored score is never above the uploaded
// one, and nothing outside the web folder is ever served.
//
// Input layout: byte 0 picks the method (bits 0-2) and whether the path is replaced by the
// entries path of a valid board key (bit 3); then the path up to '\n', the If-None-Match value
// up to the next '\n', and the rest is the body.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server/Database.h"
#include "server/SqliteEventStore.h"
#include "server/SqliteLeaderboardStore.h"
#include "server/ServiceRouter.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Fixture& fixture = TheFixture();
  const std::uint8_t selector = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  skyserver::ApiRequest request;
  request.method = kMethods[selector & 7];
  request.path = std::string(TakeLine(rest));
  if (selector & 8) request.path = "/v1/leaderboards/" + std::string(64, 'f') + "/entries";
  request.ifNoneMatch = std::string(TakeLine(rest));
  request.body = std::string(rest);
  request.remoteAddress = "127.0.0.1";

  CheckValidators(request.body);
  CheckValidators(request.path);

  const skyserver::ApiResponse response = fixture.router->Handle(request);
  Require(response.status != 500);
  Require(response.body.find(kOutsideSecret) == std::string::npos);
  if (response.status >= 400) {
    const Json error = Json::parse(response.body, nullptr, false);
    Require(error.is_object() && error.contains("error") && error["error"].is_string());
  }

  const bool isEntries = request.path.rfind("/v1/leaderboards/", 0) == 0;
  if (isEntries && response.status == 200 && request.method != "POST") {
    Require(Json::parse(response.body, nullptr, false).is_array());
  }
  if (isEntries && response.status == 200 && request.method == "POST") {
    const auto upload = std::get<skyserver::UploadBody>(skyserver::ParseUploadBody(request.body));
    const Json answer = Json::parse(response.body, nullptr, false);
    Require(answer.is_object() && answer["score"].get<std::int64_t>() <= upload.score);
  }
  return 0;
}
