// The router's fetch answered from memory: the board's version and body are kept, the body is
// shared by every answer, an upload through the router shows at once, and a change made outside
// it (another process on the same file) shows after the recheck time.
#include "server/BoardCache.h"

#include <gtest/gtest.h>

#include <memory>

#include "server/Database.h"
#include "server/EventStore.h"
#include "server/LeaderboardStore.h"
#include "server/ServiceRouter.h"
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
    boards_ = std::make_unique<LeaderboardStore>(*database_);
    events_ = std::make_unique<EventStore>(*database_);
    ServiceClock clock;
    clock.steady = [this] { return now_; };
    RouterSettings unlimited;
    unlimited.perAddress = {0, 1};
    unlimited.perDevice = {0, 1};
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
  std::unique_ptr<LeaderboardStore> boards_;
  std::unique_ptr<EventStore> events_;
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

TEST_F(BoardCacheTest, AChangeFromOutsideTheRouterShowsAfterTheRecheckTime) {
  ASSERT_EQ(Upload("Ana", 50).status, 200);
  const std::string etag = *Fetch().FindHeader("ETag");
  // Another process on the same file: the store changes, the router is not told.
  LeaderboardStore elsewhere(*database_);
  elsewhere.Upload(kKey, "Bo", 10, "other-device-0123456789", 1000);
  EXPECT_EQ(Fetch(etag).status, 304);
  now_ += 999ms;
  EXPECT_EQ(Fetch(etag).status, 304);
  now_ += 1ms;
  const ApiResponse rechecked = Fetch(etag);
  EXPECT_EQ(rechecked.status, 200);
  EXPECT_NE(rechecked.Body().find("\"Bo\""), std::string_view::npos);
  // Unchanged after a recheck: still the same tag.
  const std::string newTag = *rechecked.FindHeader("ETag");
  now_ += 5s;
  EXPECT_EQ(Fetch(newTag).status, 304);
}

}  // namespace
}  // namespace skyserver
