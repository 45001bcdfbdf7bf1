#include "server/LeaderboardStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "server/BoardCache.h"
#include "tests/server/TempFolder.h"

namespace skyserver {
namespace {

const std::string kBoard(64, 'b');
const std::string kDeviceA = "device-a-0123456789";
const std::string kDeviceB = "device-b-0123456789";

class LeaderboardStoreTest : public ::testing::Test {
 protected:
  DatabaseSettings Settings() const {
    DatabaseSettings settings;
    settings.path = temp_.File("board.db");
    return settings;
  }
  test::TempFolder temp_;
};

TEST_F(LeaderboardStoreTest, KeepsTheLowestScoreAndBumpsTheVersionOnlyOnChange) {
  Database database(Settings());
  LeaderboardStore store(database);
  EXPECT_EQ(store.BoardVersion(kBoard), 0);

  struct Step {
    std::int64_t score;
    UploadOutcome outcome;
    std::int64_t best;
    std::int64_t version;
  };
  const Step steps[] = {
      {120, UploadOutcome::Created, 120, 1},
      {130, UploadOutcome::Kept, 120, 1},
      {120, UploadOutcome::Kept, 120, 1},
      {100, UploadOutcome::Improved, 100, 2},
  };
  for (const Step& step : steps) {
    const UploadResult result = store.Upload(kBoard, "Ana", step.score, kDeviceA, 1000);
    EXPECT_EQ(result.outcome, step.outcome) << step.score;
    EXPECT_EQ(result.bestScore, step.best) << step.score;
    EXPECT_EQ(store.BoardVersion(kBoard), step.version) << step.score;
  }
  const BoardSnapshot board = store.ReadBoard(kBoard);
  ASSERT_EQ(board.entries.size(), 1u);
  EXPECT_EQ(board.entries[0].score, 100);
  EXPECT_EQ(board.version, 2);
}

TEST_F(LeaderboardStoreTest, ANameBelongsToItsFirstDevicePerBoard) {
  Database database(Settings());
  LeaderboardStore store(database);
  store.Upload(kBoard, "Ana", 120, kDeviceA, 1000);
  EXPECT_EQ(store.Upload(kBoard, "Ana", 5, kDeviceB, 2000).outcome, UploadOutcome::NameTaken);
  EXPECT_EQ(store.BoardVersion(kBoard), 1);
  EXPECT_EQ(store.ReadBoard(kBoard).entries.at(0).score, 120);
  // Names compare exactly: another letter case is another name.
  EXPECT_EQ(store.Upload(kBoard, "ana", 5, kDeviceB, 2000).outcome, UploadOutcome::Created);
  // The same name on another board is free.
  const std::string otherBoard(64, 'c');
  EXPECT_EQ(store.Upload(otherBoard, "Ana", 7, kDeviceB, 2000).outcome, UploadOutcome::Created);
  EXPECT_EQ(store.Upload(kBoard, "Ana", 110, kDeviceA, 3000).outcome, UploadOutcome::Improved);
}

TEST_F(LeaderboardStoreTest, RanksByScoreThenEarliestDate) {
  Database database(Settings());
  LeaderboardStore store(database);
  store.Upload(kBoard, "late50", 50, kDeviceA, 2000);
  store.Upload(kBoard, "early50", 50, kDeviceA, 1000);
  store.Upload(kBoard, "best40", 40, kDeviceA, 3000);
  store.Upload(kBoard, "was60", 60, kDeviceA, 500);
  store.Upload(kBoard, "was60", 50, kDeviceA, 4000);  // reaching 50 last: ranked after the others

  const BoardSnapshot board = store.ReadBoard(kBoard);
  const char* expected[] = {"best40", "early50", "late50", "was60"};
  ASSERT_EQ(board.entries.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(board.entries[i].name, expected[i]);
    EXPECT_EQ(board.entries[i].rank, i + 1);
  }
  EXPECT_EQ(board.entries[3].dateMs, 4000);

  const auto json = nlohmann::json::parse(RenderBoardJson(board));
  ASSERT_EQ(json.size(), 4u);
  EXPECT_EQ(json[0], (nlohmann::json{{"name", "best40"}, {"score", 40}, {"rank", 1},
                                     {"date", "1970-01-01T00:00:03Z"}}));
}

TEST_F(LeaderboardStoreTest, SecretIsStoredOnlyAsASaltedHashAndEntriesSurviveReopening) {
  const std::string secret = "VeryRecognisableDeviceSecret-42";
  std::string instance;
  {
    Database database(Settings());
    LeaderboardStore store(database);
    store.Upload(kBoard, "Ana", 120, secret, 1000);
    store.Upload(std::string(64, 'c'), "Ana", 120, secret, 1000);
    instance = database.instanceId();
  }
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::ifstream in(temp_.File(std::string("board.db") + suffix), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.find(secret), std::string::npos) << suffix;
  }
  Database database(Settings());
  LeaderboardStore store(database);
  EXPECT_EQ(database.instanceId(), instance);
  EXPECT_EQ(store.ReadBoard(kBoard).entries.size(), 1u);
  EXPECT_EQ(store.Upload(kBoard, "Ana", 100, secret, 2000).outcome, UploadOutcome::Improved);
  // Two boards, same secret: different salts, so the stored hashes differ.
  std::string hashes[2];
  int found = 0;
  database.Read([&](SqliteConnection& db) {
    auto rows = db.Query("SELECT owner_hash FROM entries ORDER BY board_id");
    while (rows.Step() && found < 2) hashes[found++] = rows.Blob(0);
  });
  ASSERT_EQ(found, 2);
  EXPECT_EQ(hashes[0].size(), 32u);
  EXPECT_NE(hashes[0], hashes[1]);
}

TEST(BoardJsonTest, DatesAreIsoUtcSeconds) {
  EXPECT_EQ(FormatUtcIso8601(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(FormatUtcIso8601(1714567890123), "2024-05-01T12:51:30Z");
  EXPECT_EQ(FormatUtcIso8601(951782400000), "2000-02-29T00:00:00Z");
  EXPECT_EQ(FormatUtcIso8601(-1), "1969-12-31T23:59:59Z");
  EXPECT_EQ(FormatUtcIso8601(4107568089000), "2100-03-01T07:08:09Z");  // 2100 is no leap year
  EXPECT_EQ(FormatUtcIso8601(3981337689999), "2096-02-29T07:08:09Z");
}

TEST(BoardJsonTest, NamesAreEscapedIntoValidJson) {
  BoardSnapshot board;
  board.entries = {{"quote\" back\\slash", 1, 0, 1},
                   {"J\xC3\xBCrgen \xF0\x9F\x9A\x80", 2, 0, 2},
                   {std::string("tab\there\x01", 10), 3, 0, 3},
                   {"not utf-8 \xFF", 4, 0, 4}};
  const auto json = nlohmann::json::parse(RenderBoardJson(board), nullptr, false);
  ASSERT_TRUE(json.is_array());
  ASSERT_EQ(json.size(), 4u);
  EXPECT_EQ(json[0]["name"], "quote\" back\\slash");
  EXPECT_EQ(json[1]["name"], "J\xC3\xBCrgen \xF0\x9F\x9A\x80");
  EXPECT_EQ(json[2]["name"], std::string("tab\there\x01", 10));
  EXPECT_EQ(json[3]["name"], "not utf-8 \xEF\xBF\xBD");  // replaced by U+FFFD
  EXPECT_EQ(json[3]["score"], 4);
  EXPECT_EQ(RenderBoardJson(BoardSnapshot{}), "[]");
}

}  // namespace
}  // namespace skyserver
