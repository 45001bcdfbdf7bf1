// The SQLite file under the server: a change that fails in a group is undone alone, the WAL stays
// bounded while readers never stop, a damaged or foreign file is refused with its name and the
// way back, and an online backup is a whole copy.
#include "server/Database.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/server/TempFolder.h"

namespace skyserver {
namespace {

// Gives 0 when the file cannot be examined, for example when no WAL exists yet.
std::int64_t FileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

// Counts inside one Read call. The WAL test also runs this in a loop as its reading load, since
// COUNT(*) has to walk the table and keeps its snapshot open meanwhile.
std::int64_t CountRows(Database& database) {
  std::int64_t count = 0;
  database.Read([&](SqliteConnection& db) {
    auto rows = db.Query("SELECT COUNT(*) FROM items");
    if (rows.Step()) count = rows.Int(0);
  });
  return count;
}

/// A file with `rows` rows of about 200 bytes in a table "items", closed cleanly.
void MakeFile(const std::string& path, int rows) {
  // The Database is local, so it is closed on return and the tests can then damage or reopen the
  // file with no connection left on it.
  DatabaseSettings settings;
  settings.path = path;
  Database database(settings);
  database.Write([&](SqliteConnection& db) {
    db.Exec("CREATE TABLE items (id INTEGER PRIMARY KEY, payload TEXT NOT NULL)");
    for (int i = 0; i < rows; ++i) {
      auto insert = db.Query("INSERT INTO items (payload) VALUES (?1)");
      insert.BindText(1, std::string(200, static_cast<char>('a' + i % 26)));
      insert.Step();
    }
  });
}

// Opens the file and closes it again at once. Returns the message of the SqliteError thrown by the
// constructor, or an empty string when opening succeeds; any other exception type escapes and
// fails the test.
std::string OpeningError(const std::string& path) {
  DatabaseSettings settings;
  settings.path = path;
  try {
    Database database(settings);
  } catch (const SqliteError& error) {
    return error.what();
  }
  return "";
}

TEST(DatabaseTest, AFailingChangeIsUndoneAloneWhileTheRestOfItsGroupCommits) {
  test::TempFolder temp;
  DatabaseSettings settings;
  settings.path = temp.File("group.db");
  Database database(settings);
  database.Write([](SqliteConnection& db) {
    db.Exec("CREATE TABLE items (id INTEGER PRIMARY KEY, payload TEXT NOT NULL)");
  });
  constexpr int kThreads = 16;
  constexpr int kWrites = 50;
  std::atomic<int> failures{0};
  std::atomic<int> committedCalls{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kWrites; ++i) {
        // Fails for i = 0, 5, 10 up to 45, which is 10 of each thread's 50 writes.
        const bool fails = i % 5 == 0;
        try {
          database.Write(
              [&](SqliteConnection& db) {
                auto insert = db.Query("INSERT INTO items (payload) VALUES (?1)");
                insert.BindText(1, "thread " + std::to_string(t));
                insert.Step();
                // Thrown after the insert has run, so the row already exists inside the open
                // transaction and has to be rolled back, not merely skipped.
                if (fails) throw std::runtime_error("refused after its insert");
              },
              [&] { ++committedCalls; });
          EXPECT_FALSE(fails);
        } catch (const std::runtime_error&) {
          // A runtime_error from a write that was meant to succeed is caught here too, and fails
          // this check.
          EXPECT_TRUE(fails);
          ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // 16 * 50 / 5 = 160 failures, leaving 640 successes. The exceptions, the commit callbacks and
  // the rows in the table are counted separately and must agree, so neither a lost row nor a false
  // report of success goes unnoticed.
  const int expectedFailures = kThreads * kWrites / 5;
  EXPECT_EQ(failures, expectedFailures);
  EXPECT_EQ(committedCalls, kThreads * kWrites - expectedFailures);
  EXPECT_EQ(CountRows(database), kThreads * kWrites - expectedFailures);
}

TEST(DatabaseTest, TheWalStaysBoundedWhileReadersNeverStop) {
  test::TempFolder temp;
  DatabaseSettings settings;
  settings.path = temp.File("wal.db");
  settings.checkpointPages = 16;
  settings.walLimitPages = 64;  // 256 KB, so the test writes many times the bound
  Database database(settings);
  database.Write([](SqliteConnection& db) {
    db.Exec("CREATE TABLE items (id INTEGER PRIMARY KEY, payload TEXT NOT NULL)");
  });
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    // Overlapping snapshots at every moment: what keeps a passive checkpoint from finishing.
    readers.emplace_back([&] {
      while (!stop) CountRows(database);
    });
  }
  std::vector<std::thread> writers;
  std::atomic<std::int64_t> largestWal{0};
  for (int w = 0; w < 8; ++w) {
    writers.emplace_back([&] {
      for (int i = 0; i < 400; ++i) {
        database.Write([](SqliteConnection& db) {
          auto insert = db.Query("INSERT INTO items (payload) VALUES (?1)");
          insert.BindText(1, std::string(1000, 'x'));
          insert.Step();
        });
        // Sampled after every write, because a size read only at the end could miss a peak.
        const std::int64_t size = FileSize(settings.path + "-wal");
        std::int64_t seen = largestWal;
        // Keeps the maximum across eight threads. When the exchange fails, seen is reloaded with
        // the current value, so the loop ends once another thread has stored a size at least as
        // large. A plain store could replace a larger size with a smaller one.
        while (size > seen && !largestWal.compare_exchange_weak(seen, size)) {
        }
      }
    });
  }
  // The writers are joined before stop is set, so the readers keep overlapping them until the last
  // write is done.
  for (auto& writer : writers) writer.join();
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(CountRows(database), 8 * 400);
  const std::int64_t written = FileSize(settings.path);
  // The database is still open, so the main file can only have grown through checkpoints taken
  // while readers were active. About 3.2 MB of payload was written, and more than 2 MB of file
  // must show for it.
  EXPECT_GT(written, 8 * 64 * 4096) << "the test wrote several times the bound";
  // The limit and one group of changes; without the writer's restart it grows to many MB.
  EXPECT_LE(largestWal, 4 * 64 * 4096) << "largest WAL " << largestWal;
}

TEST(DatabaseTest, ADamagedFileIsRefusedNamingItAndTheWayBack) {
  test::TempFolder temp;
  const std::string path = temp.File("damaged.db");
  // 2000 rows of about 200 bytes fill roughly 100 pages of 4096 bytes, so the pages overwritten
  // below lie well inside the table.
  MakeFile(path, 2000);
  {
    // Random bytes over a run of data pages, as a failing disk or a stray write leaves them.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::mt19937 random(7);
    // Skips the first 20 pages, which leaves the header and the schema on page 1 intact. The file
    // still looks like a SQLite database, and the damage shows only when its content is checked.
    file.seekp(20 * 4096);
    for (int i = 0; i < 8 * 4096; ++i) file.put(static_cast<char>(random() & 0xFF));
  }
  const std::string error = OpeningError(path);
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  EXPECT_NE(error.find("backup"), std::string::npos) << error;
}

TEST(DatabaseTest, EveryErrorWhileOpeningNamesTheFile) {
  test::TempFolder temp;
  const std::string foreign = temp.File("notes.txt");
  // The temporary stream is destroyed at the end of this statement, so the text is flushed and the
  // file closed before it is opened as a database.
  std::ofstream(foreign) << std::string(8192, 'n');
  // SQLite creates a missing file but not a missing folder, so this path cannot be opened.
  const std::string missingFolder = temp.File("no-such-folder/board.db");
  for (const std::string& path : {foreign, missingFolder}) {
    const std::string error = OpeningError(path);
    ASSERT_FALSE(error.empty()) << path;
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
  EXPECT_NE(OpeningError(foreign).find("backup"), std::string::npos)
      << "not a database: the way back is the same";
}

TEST(DatabaseTest, AnOnlineBackupIsAWholeCopyAndNeverItsOwnFile) {
  test::TempFolder temp;
  const std::string path = temp.File("live.db");
  MakeFile(path, 500);
  DatabaseSettings settings;
  settings.path = path;
  Database database(settings);
  std::atomic<bool> stop{false};
  // Keeps committing while Backup runs, so the source changes under the copy. How many of these
  // rows the copy contains depends on timing, hence the checks for at least 500 rows instead of an
  // exact number.
  std::thread writer([&] {
    while (!stop) {
      database.Write([](SqliteConnection& db) {
        db.Exec("INSERT INTO items (payload) VALUES ('during the backup')");
      });
    }
  });
  const std::string copy = temp.File("copy.db");
  database.Backup(copy);
  stop = true;
  writer.join();

  DatabaseSettings copySettings;
  copySettings.path = copy;
  Database restored(copySettings);  // opens, and passes its quick_check
  EXPECT_GE(CountRows(restored), 500);
  EXPECT_FALSE(std::ifstream(copy + ".partial").good()) << "no partial file left";
  // A backup onto the live file or its WAL would overwrite the data being copied, so both targets
  // must throw. The count at the end shows that the refused attempts left the live database
  // readable with its rows.
  EXPECT_THROW(database.Backup(path), SqliteError);
  EXPECT_THROW(database.Backup(path + "-wal"), SqliteError);
  EXPECT_GE(CountRows(database), 500);
}

}  // namespace
}  // namespace skyserver
