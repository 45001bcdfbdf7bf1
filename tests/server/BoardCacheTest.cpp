// The router's fetch answered from memory: the body is rendered once per board version and
// shared by every answer, an upload through the router shows at once, and a change committed by
// another writer on the same file shows as soon as the store has seen it, with no upload here.
#include "server/BoardCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "server/Database.h"
#include "server/ServiceRouter.h"
#include "server/SqliteEventStore.h"
#include "server/SqliteLeaderboardStore.h"
#include "tests/server/TempFolder.h"

namespace skyserver {
namespace {

using namespace std::chrono_literals;

const std::string kKey(64, 'b');

class BoardCacheTest : public ::testing::Test {
 protected:
  BoardCacheTest() {
    DatabaseSettings settings;
    settings.path = temp_.File("cache.db");
    database_ = std::make_unique<Database>(settings);
    boards_ = std::make_unique<SqliteLeaderboardStore>(*database_);
    events_ = std::make_unique<SqliteEventStore>(*database_);
    ServiceClock clock;
    clock.steady = [this] { return now_; };
    RouterSettings unlimited;
    unlimited.perAddress = {0, 1};
    unlimited.perDevice = {0, 1};
    unlimited.newNamesPerAddress = {0, 1};
    router_ = std::make_unique<ServiceRouter>(*boards_, *events_, nullptr, database_->instanceId(),
                                              unlimited, clock);
  }

  ApiResponse Fetch(const std::string& ifNoneMatch = "") {
    ApiRequest request;
    request.method = "GET";
    request.path = "/v1/leaderboards/" + kKey + "/entries";
    request.remoteAddress = "127.0.0.1";
    request.ifNoneMatch = ifNoneMatch;
    return router_->Handle(request);
  }
  ApiResponse Upload(const std::string& name, int score) {
    ApiRequest request;
    request.method = "POST";
    request.path = "/v1/leaderboards/" + kKey + "/entries";
    request.remoteAddress = "127.0.0.1";
    request.body = R"({"name":")" + name + R"(","score":)" + std::to_string(score) +
                   R"(,"device":"cache-device-0123456789"})";
    return router_->Handle(request);
  }

  test::TempFolder temp_;
  RateLimiter::Clock::time_point now_ = RateLimiter::Clock::time_point{} + 100s;
  std::unique_ptr<Database> database_;
  std::unique_ptr<SqliteLeaderboardStore> boards_;
  std::unique_ptr<SqliteEventStore> events_;
  std::unique_ptr<ServiceRouter> router_;
};

TEST_F(BoardCacheTest, EveryAnswerSharesOneRenderedBodyUntilAnUploadChangesTheBoard) {
  ASSERT_EQ(Upload("Ana", 50).status, 200);
  const ApiResponse first = Fetch();
  const ApiResponse second = Fetch();
  ASSERT_EQ(first.status, 200);
  ASSERT_NE(first.sharedBody, nullptr);
  EXPECT_EQ(first.sharedBody.get(), second.sharedBody.get());
  EXPECT_EQ(*first.FindHeader("ETag"), *second.FindHeader("ETag"));

  ASSERT_EQ(Upload("Ana", 70).status, 200);  // kept: the board is the same
  EXPECT_EQ(Fetch().sharedBody.get(), first.sharedBody.get());
  ASSERT_EQ(Upload("Ana", 40).status, 200);  // improved: seen at once, no waiting
  const ApiResponse changed = Fetch(*first.FindHeader("ETag"));
  EXPECT_EQ(changed.status, 200);
  EXPECT_NE(changed.Body().find("40"), std::string_view::npos);
}

TEST_F(BoardCacheTest, AChangeFromAnotherWriterOnTheFileShowsWithoutAnUploadHere) {
  ASSERT_EQ(Upload("Ana", 50).status, 200);
  const ApiResponse first = Fetch();
  const std::string etag = *first.FindHeader("ETag");
  // Another process on the same file (an operator command, a second server): its commit is
  // noticed by this store's writer, which raises the board's version in memory.
  {
    DatabaseSettings settings;
    settings.path = database_->path();
    Database elsewhere(settings);
    SqliteLeaderboardStore store(elsewhere);
    ASSERT_EQ(store.Upload({kKey, "Bo", 10, "other-device-0123456789", 1000}).outcome,
              UploadOutcome::Created);
  }
  ApiResponse changed = Fetch(etag);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (changed.status == 304 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    changed = Fetch(etag);
  }
  ASSERT_EQ(changed.status, 200);
  EXPECT_NE(changed.Body().find("\"Bo\""), std::string_view::npos);
  EXPECT_NE(changed.sharedBody.get(), first.sharedBody.get());
  // Unchanged since: the new tag revalidates, and the new body is shared again.
  const std::string newTag = *changed.FindHeader("ETag");
  EXPECT_EQ(Fetch(newTag).status, 304);
  EXPECT_EQ(Fetch().sharedBody.get(), changed.sharedBody.get());
}

}  // namespace
}  // namespace skyserver
