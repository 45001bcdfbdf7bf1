// What every leaderboard store guarantees (LeaderboardStore.h), on the SQLite store: best score
// only, names and their look-alikes bound to one device, a version that moves exactly with the
// board, removal and the list of recent names, and files from before look-alike names.
#include "server/LeaderboardStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <chrono>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "server/BoardCache.h"
#include "server/SqliteLeaderboardStore.h"
#include "tests/server/StoreRunChecks.h"
#include "tests/server/TempFolder.h"

namespace skyserver {
namespace {

// These tests drive the SQLite store through the LeaderboardStore interface, on a real database
// file in a temporary folder. A fixture test gets its store from Open(), uploads through Put with
// times it chooses itself, then checks the returned outcome against BoardVersion, ReadBoard and
// RecentNames. Where reopening, another process or an older file matters, a second connection
// works on the same path. The BoardJsonTest cases need no database: they check the date format and
// the JSON made from a snapshot.
const std::string kBoard(64, 'b');
const std::string kDeviceA = "device-a-0123456789";
const std::string kDeviceB = "device-b-0123456789";

// Uploads with a fixed clock: unless a test passes nowMs, the entry is dated 1000, so dates and
// rankings don't depend on when the test runs. The request is built without admitNewName, so no
// admission check stands in the way of a new name.
UploadResult Put(LeaderboardStore& store, const std::string& name, std::int64_t score,
                 const std::string& device, std::int64_t nowMs = 1000,
                 const std::string& board = kBoard) {
  return store.Upload({board, name, score, device, nowMs});
}

// Members are destroyed in reverse order: the store goes before the database it refers to, and
// both go before the folder holding their file. Keep the declarations in this order.
class LeaderboardStoreTest : public ::testing::Test {
 protected:
  // Gives the same path on every call, which is how a reopened store or a second connection meets
  // the data written earlier in the test.
  DatabaseSettings Settings() const {
    DatabaseSettings settings;
    settings.path = temp_.File("board.db");
    return settings;
  }
  // Opens the file, or reopens it with its contents kept. The old store is dropped first because
  // it refers to the old database, which is replaced on the next line. A reference returned
  // earlier is dead after another call.
  LeaderboardStore& Open() {
    store_.reset();
    database_ = std::make_unique<Database>(Settings());
    store_ = std::make_unique<SqliteLeaderboardStore>(*database_);
    return *store_;
  }
  test::TempFolder temp_;
  std::unique_ptr<Database> database_;
  std::unique_ptr<SqliteLeaderboardStore> store_;
};

TEST_F(LeaderboardStoreTest, KeepsTheLowestScoreAndBumpsTheVersionOnlyOnChange) {
  LeaderboardStore& store = Open();
  EXPECT_EQ(store.BoardVersion(kBoard), 0);

  struct Step {
    std::int64_t score;
    UploadOutcome outcome;
    std::int64_t best;
    std::int64_t version;
  };
  // The steps build on each other, and lower is better. 120 creates the entry at version 1; 130 is
  // worse and the second 120 only equal, so both are Kept and the version stays 1; 100 improves it
  // and moves the version to 2.
  const Step steps[] = {
      {120, UploadOutcome::Created, 120, 1},
      {130, UploadOutcome::Kept, 120, 1},
      {120, UploadOutcome::Kept, 120, 1},
      {100, UploadOutcome::Improved, 100, 2},
  };
  for (const Step& step : steps) {
    const UploadResult result = Put(store, "Ana", step.score, kDeviceA);
    EXPECT_EQ(result.outcome, step.outcome) << step.score;
    EXPECT_EQ(result.bestScore, step.best) << step.score;
    EXPECT_EQ(store.BoardVersion(kBoard), step.version) << step.score;
  }
  const BoardSnapshot board = store.ReadBoard(kBoard);
  ASSERT_EQ(board.entries.size(), 1u);
  EXPECT_EQ(board.entries[0].score, 100);
  // The snapshot carries its own version, which must agree with the last BoardVersion checked
  // above.
  EXPECT_EQ(board.version, 2);
}

TEST_F(LeaderboardStoreTest, ANameAndItsLookAlikesBelongToItsFirstDevicePerBoard) {
  LeaderboardStore& store = Open();
  Put(store, "Ana", 120, kDeviceA);
  // A score of 5 would beat 120, so the refusal here and in the loop below comes from the name
  // alone.
  EXPECT_EQ(Put(store, "Ana", 5, kDeviceB).outcome, UploadOutcome::NameTaken);
  struct LookAlike {
    const char* why;
    std::string name;
  };
  const LookAlike lookAlikes[] = {
      {"another letter case", "ana"},
      {"all capitals", "ANA"},
      {"a trailing space", "Ana "},
      {"a zero-width space inside", "A\u200Bna"},
      {"a Cyrillic capital A", "\u0410na"},
      {"a Cyrillic small a", "An\u0430"},
  };
  for (const LookAlike& lookAlike : lookAlikes) {
    EXPECT_EQ(Put(store, lookAlike.name, 5, kDeviceB).outcome, UploadOutcome::NameTaken)
        << lookAlike.why;
    // Also for the owner: two rows that look the same would still confuse the board.
    EXPECT_EQ(Put(store, lookAlike.name, 5, kDeviceA).outcome, UploadOutcome::NameTaken)
        << lookAlike.why;
  }
  // Thirteen refused uploads, one for the exact name and two for each of the six look-alikes, have
  // left both version and score untouched.
  EXPECT_EQ(store.BoardVersion(kBoard), 1);
  EXPECT_EQ(store.ReadBoard(kBoard).entries.at(0).score, 120);

  EXPECT_EQ(Put(store, "Anna", 5, kDeviceB).outcome, UploadOutcome::Created) << "a different name";
  const std::string otherBoard(64, 'c');
  EXPECT_EQ(Put(store, "ana", 7, kDeviceB, 2000, otherBoard).outcome, UploadOutcome::Created)
      << "the same name on another board is free";
  // The owner's exact spelling still works after all the refusals: 110 beats 120.
  EXPECT_EQ(Put(store, "Ana", 110, kDeviceA, 3000).outcome, UploadOutcome::Improved);
}

TEST_F(LeaderboardStoreTest, ANewNameRefusedByTheAdmissionCheckChangesNothing) {
  LeaderboardStore& store = Open();
  int asked = 0;
  UploadRequest upload{kBoard, "Ana", 120, kDeviceA, 1000};
  // The comma expression counts the call and then returns 7. That result refuses the name and
  // comes back to the uploader as retryAfterSeconds.
  upload.admitNewName = [&] { return ++asked, 7; };
  const UploadResult refused = store.Upload(upload);
  EXPECT_EQ(refused.outcome, UploadOutcome::TooManyNewNames);
  EXPECT_EQ(refused.retryAfterSeconds, 7);
  EXPECT_EQ(store.BoardVersion(kBoard), 0);
  EXPECT_TRUE(store.ReadBoard(kBoard).entries.empty());

  // Put carries no admission check, so this creates the name. The request reused below still
  // carries one, and asked staying at 1 proves that it was not called again.
  Put(store, "Ana", 120, kDeviceA);
  upload.score = 100;  // a known name is not a new one: not asked
  EXPECT_EQ(store.Upload(upload).outcome, UploadOutcome::Improved);
  EXPECT_EQ(asked, 1);
}

TEST_F(LeaderboardStoreTest, RanksByScoreThenEarliestDate) {
  LeaderboardStore& store = Open();
  // Uploaded in an order that differs from the expected ranking, so insertion order can't pass for
  // sorting.
  Put(store, "late50", 50, kDeviceA, 2000);
  Put(store, "early50", 50, kDeviceA, 1000);
  Put(store, "best40", 40, kDeviceA, 3000);
  Put(store, "was60", 60, kDeviceA, 500);
  // An improvement takes the new date. Had the entry kept 500, it would rank ahead of early50
  // among the scores of 50.
  Put(store, "was60", 50, kDeviceA, 4000);  // reaching 50 last: ranked after the others

  const BoardSnapshot board = store.ReadBoard(kBoard);
  const char* expected[] = {"best40", "early50", "late50", "was60"};
  ASSERT_EQ(board.entries.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(board.entries[i].name, expected[i]);
    // Ties don't share a rank: the three scores of 50 get 2, 3 and 4.
    EXPECT_EQ(board.entries[i].rank, i + 1);
  }
  EXPECT_EQ(board.entries[3].dateMs, 4000);

  const auto json = nlohmann::json::parse(RenderBoardJson(board));
  ASSERT_EQ(json.size(), 4u);
  // Compares the whole object, so an additional field would fail too. The date comes from 3000 ms,
  // three seconds after the epoch.
  EXPECT_EQ(json[0], (nlohmann::json{{"name", "best40"}, {"score", 40}, {"rank", 1},
                                     {"date", "1970-01-01T00:00:03Z"}}));
}

TEST_F(LeaderboardStoreTest, KeepsTheRunUploadedWithAnEntry) {
  test::CheckRunsAreKeptWithTheirEntries(Open(), kBoard);
}

TEST_F(LeaderboardStoreTest, RemovingANameFreesItAndMovesTheVersion) {
  LeaderboardStore& store = Open();
  Put(store, "junk1", 1, kDeviceB, 1000);
  Put(store, "Ana", 120, kDeviceA, 2000);
  Put(store, "junk2", 1, kDeviceB, 3000);
  Put(store, "junk1", 0, kDeviceB, 4000);  // a better score is not a newer name

  // Names were created at 1000, 2000 and 3000, so the newest two are junk2 and Ana. If the
  // improvement at 4000 counted as creation, junk1 would come first.
  const std::vector<NameRecord> recent = store.RecentNames(kBoard, 2);
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0].name, "junk2");
  EXPECT_EQ(recent[1].name, "Ana");
  EXPECT_EQ(recent[1].createdMs, 2000);
  EXPECT_EQ(store.RecentNames(kBoard, 10).size(), 3u);

  const std::int64_t before = store.BoardVersion(kBoard);
  EXPECT_TRUE(store.RemoveName(kBoard, "junk1"));
  EXPECT_EQ(store.BoardVersion(kBoard), before + 1);
  // Removing a name that is already gone, or one from a board that doesn't have it, returns false
  // and must not move the version.
  EXPECT_FALSE(store.RemoveName(kBoard, "junk1"));
  EXPECT_FALSE(store.RemoveName(std::string(64, 'c'), "Ana"));
  EXPECT_EQ(store.BoardVersion(kBoard), before + 1);
  EXPECT_EQ(store.ReadBoard(kBoard).entries.size(), 2u);
  // Another device takes a different spelling of the removed name, so removal must release the
  // look-alikes along with the name.
  EXPECT_EQ(Put(store, "JUNK1", 9, kDeviceA).outcome, UploadOutcome::Created) << "free again";
}

TEST_F(LeaderboardStoreTest, AChangeByAnotherProcessReachesTheInMemoryVersion) {
  LeaderboardStore& store = Open();
  Put(store, "junk", 1, kDeviceB);
  ASSERT_EQ(store.BoardVersion(kBoard), 1);
  {
    // What `skyhop-server --remove` does while the server runs: its own connection to the file.
    Database operatorDatabase(Settings());
    SqliteLeaderboardStore operatorStore(operatorDatabase);
    ASSERT_TRUE(operatorStore.RemoveName(kBoard, "junk"));
  }
  // The other connection's change may take a while to show, so this polls for up to 500 × 10 ms,
  // about five seconds, and stops as soon as the version moves.
  for (int wait = 0; wait < 500 && store.BoardVersion(kBoard) == 1; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(store.BoardVersion(kBoard), 2);
  EXPECT_TRUE(store.ReadBoard(kBoard).entries.empty());
  EXPECT_EQ(Put(store, "Ana", 5, kDeviceA).outcome, UploadOutcome::Created);
  // The upload counts on from the version the other connection wrote, 2 to 3, and not from the 1
  // this store knew before.
  EXPECT_EQ(store.BoardVersion(kBoard), 3);
}

TEST_F(LeaderboardStoreTest, SecretIsStoredOnlyAsASaltedHashAndEntriesSurviveReopening) {
  const std::string secret = "VeryRecognisableDeviceSecret-42";
  std::string instance;
  {
    LeaderboardStore& store = Open();
    Put(store, "Ana", 120, secret);
    Put(store, "Ana", 120, secret, 1000, std::string(64, 'c'));
    instance = database_->instanceId();
    // The store must go before its database. Closing both also means that the bytes read below are
    // what remains on disk.
    store_.reset();
    database_.reset();
  }
  // SQLite in WAL mode can keep recent writes in the side files, so the main file alone would not
  // be enough. A side file that no longer exists reads as empty.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::ifstream in(temp_.File(std::string("board.db") + suffix), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.find(secret), std::string::npos) << suffix;
  }
  LeaderboardStore& store = Open();
  EXPECT_EQ(database_->instanceId(), instance);
  EXPECT_EQ(store.ReadBoard(kBoard).entries.size(), 1u);
  EXPECT_EQ(store.BoardVersion(kBoard), 1) << "versions are read back at start";
  // The owner is still recognised after reopening, so the stored salt and hash are enough to check
  // a secret.
  EXPECT_EQ(Put(store, "Ana", 100, secret, 2000).outcome, UploadOutcome::Improved);
  // Two boards, same secret: different salts, so the stored hashes differ.
  std::string hashes[2];
  int found = 0;
  database_->Read([&](SqliteConnection& db) {
    // Reads the column directly, as the test needs the stored bytes themselves. There is one row
    // for each of the two boards.
    auto rows = db.Query("SELECT owner_hash FROM entries ORDER BY board_id");
    while (rows.Step() && found < 2) hashes[found++] = rows.Blob(0);
  });
  ASSERT_EQ(found, 2);
  EXPECT_EQ(hashes[0].size(), 32u);
  EXPECT_NE(hashes[0], hashes[1]);
}

TEST_F(LeaderboardStoreTest, AFileFromBeforeLookAlikesKeepsItsEntriesAndTheirOwners) {
  {
    // The tables as the previous server made them, holding two look-alikes of two devices.
    SqliteConnection db(Settings().path, 1000);
    db.Exec("PRAGMA journal_mode = WAL");
    db.Exec("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    db.Exec("CREATE TABLE boards (id INTEGER PRIMARY KEY, public_key TEXT NOT NULL UNIQUE,"
            " version INTEGER NOT NULL)");
    // This layout has no creation time, only date_ms, which is what RecentNames has to fall back
    // on at the end of the test.
    db.Exec("CREATE TABLE entries (board_id INTEGER NOT NULL REFERENCES boards(id),"
            " name TEXT NOT NULL, score INTEGER NOT NULL, date_ms INTEGER NOT NULL,"
            " owner_salt BLOB NOT NULL, owner_hash BLOB NOT NULL,"
            " PRIMARY KEY (board_id, name)) WITHOUT ROWID");
    db.Exec("CREATE INDEX entries_by_rank ON entries (board_id, score, date_ms, name)");
    // The id 1 is used again when the entries are copied in below, and version 2 must survive the
    // opening.
    auto board = db.Query("INSERT INTO boards (id, public_key, version) VALUES (1, ?1, 2)");
    board.BindText(1, kBoard);
    board.Step();
  }
  {
    // Their owners' hashes are made by the current code, so write them through a fresh store
    // on a scratch file and copy the rows over.
    DatabaseSettings scratch;
    scratch.path = temp_.File("scratch.db");
    Database database(scratch);
    SqliteLeaderboardStore store(database);
    Put(store, "Ana", 50, kDeviceA, 1000);
    // One board would refuse this look-alike, so it goes on a second board. The copy below gives
    // both rows board id 1, which the old table allows because its key tells "Ana" from "ana".
    Put(store, "ana", 60, kDeviceB, 2000, std::string(64, 'c'));
    SqliteConnection db(Settings().path, 1000);
    db.Exec(("ATTACH '" + scratch.path + "' AS scratch").c_str());
    db.Exec("INSERT INTO entries SELECT 1, name, score, date_ms, owner_salt, owner_hash"
            " FROM scratch.entries");
  }
  LeaderboardStore& store = Open();
  EXPECT_EQ(store.BoardVersion(kBoard), 2);
  ASSERT_EQ(store.ReadBoard(kBoard).entries.size(), 2u);
  // An exact name is matched before look-alikes are considered, so both old owners can go on
  // improving. A third spelling is refused, even to a device that owns one of the two.
  EXPECT_EQ(Put(store, "Ana", 40, kDeviceA).outcome, UploadOutcome::Improved);
  EXPECT_EQ(Put(store, "ana", 40, kDeviceB).outcome, UploadOutcome::Improved);
  EXPECT_EQ(Put(store, "ANA", 1, kDeviceB).outcome, UploadOutcome::NameTaken);
  // The improvements above were dated 1000, so the 2000 shows that creation time stays put when
  // the entry's date changes.
  EXPECT_EQ(store.RecentNames(kBoard, 1).at(0).createdMs, 2000) << "creation taken from the date";
}

TEST(BoardJsonTest, DatesAreIsoUtcSeconds) {
  EXPECT_EQ(FormatUtcIso8601(0), "1970-01-01T00:00:00Z");
  // The 123 ms are dropped, not rounded.
  EXPECT_EQ(FormatUtcIso8601(1714567890123), "2024-05-01T12:51:30Z");
  EXPECT_EQ(FormatUtcIso8601(951782400000), "2000-02-29T00:00:00Z");
  // Times before the epoch round down to the earlier second; cutting towards zero would give
  // 1970-01-01T00:00:00Z.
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
  // With exceptions off, invalid JSON gives a discarded value that is no array, so the next check
  // fails cleanly instead of throwing.
  const auto json = nlohmann::json::parse(RenderBoardJson(board), nullptr, false);
  ASSERT_TRUE(json.is_array());
  ASSERT_EQ(json.size(), 4u);
  EXPECT_EQ(json[0]["name"], "quote\" back\\slash");
  EXPECT_EQ(json[1]["name"], "J\xC3\xBCrgen \xF0\x9F\x9A\x80");
  // The text has nine characters, so a length of 10 also takes in the literal's closing zero byte.
  // Both control characters and that zero must survive the round trip.
  EXPECT_EQ(json[2]["name"], std::string("tab\there\x01", 10));
  EXPECT_EQ(json[3]["name"], "not utf-8 \xEF\xBF\xBD");  // replaced by U+FFFD
  EXPECT_EQ(json[3]["score"], 4);
  EXPECT_EQ(RenderBoardJson(BoardSnapshot{}), "[]");
}

}  // namespace
}  // namespace skyserver
