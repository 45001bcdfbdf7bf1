/*
 * Keeps leaderboards in SQLite, one entry per board and name, where a lower score ranks higher and
 * a name belongs to the device that first stored it. An upload passes through the database's
 * writer, which checks for a repeated run, applies the entry, adjusts the score counts and
 * recording, and raises the board's version. Those versions are mirrored in a map under a shared
 * mutex, so asking for one needs no query. Reads take the version and the entries in the same
 * database read, so the two belong together. The constructor brings older files up to the current
 * tables before anything else uses them.
 */
#include "server/SqliteLeaderboardStore.h"

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "server/NameFolding.h"
#include "server/RankCounts.h"
#include "server/SecretHash.h"

namespace skyserver {
namespace {

// Each new entry gets its own salt, so one device's secret hashes differently under each of its
// names.
constexpr std::size_t kSaltBytes = 16;
/// PRAGMA user_version of the current tables: 1 added look-alike skeletons and creation dates,
/// 2 the runs each device has stored, 3 the entries' counts per score bucket (RankCounts.h),
/// 4 the recordings and ghosts stored with the entries.
constexpr int kSchemaVersion = 4;

std::string DigestBytes(const Sha256Digest& digest) {
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

/// The board's id, 0 when it does not exist.
std::int64_t FindBoard(SqliteConnection& db, std::string_view publicKey) {
  // SQLite hands out ids from 1 upwards in this table, which leaves 0 free to mean that there is
  // no board.
  auto board = db.Query("SELECT id FROM boards WHERE public_key = ?1");
  board.BindText(1, publicKey);
  return board.Step() ? board.Int(0) : 0;
}

/// The board's id and version as one read sees them; id 0 when it does not exist.
std::int64_t FindBoard(SqliteConnection& db, std::string_view publicKey, std::int64_t& version) {
  auto board = db.Query("SELECT id, version FROM boards WHERE public_key = ?1");
  board.BindText(1, publicKey);
  // The caller's version stays as it was when the board is missing.
  if (!board.Step()) return 0;
  version = board.Int(1);
  return board.Int(0);
}

/// The recording (and ghost) of an entry just created or improved: the upload's, or none.
void StoreRecording(SqliteConnection& db, std::int64_t boardId, const UploadRequest& upload) {
  // An improved score without a recording must also drop the old one, or ReadRun would show the
  // earlier run beside the new score.
  if (upload.recording.empty() && upload.ghost.empty()) {
    auto clear = db.Query("DELETE FROM entry_recordings WHERE board_id = ?1 AND name = ?2");
    clear.Bind(1, boardId).BindText(2, upload.name);
    clear.Step();
    return;
  }
  // If just one of the two is present, the other is stored as an empty blob, which satisfies NOT
  // NULL.
  auto store = db.Query(
      "INSERT OR REPLACE INTO entry_recordings (board_id, name, recording, ghost) VALUES (?1, ?2, ?3, ?4)");
  store.Bind(1, boardId).BindText(2, upload.name).BindBlob(3, upload.recording).BindBlob(4, upload.ghost);
  store.Step();
}

// A new board starts at 0, so its first stored entry makes this return 1. It runs in the same
// write as the change it announces.
std::int64_t BumpVersion(SqliteConnection& db, std::int64_t boardId) {
  auto bump = db.Query("UPDATE boards SET version = version + 1 WHERE id = ?1 RETURNING version");
  bump.Bind(1, boardId);
  if (!bump.Step()) throw SqliteError("board version update returned nothing");
  return bump.Int(0);
}

// A fresh file reports 0, and so does one from before the tables were numbered; Migrate tells them
// apart by looking for the entries table.
int SchemaVersion(SqliteConnection& db) {
  auto version = db.Query("PRAGMA user_version");
  return version.Step() ? static_cast<int>(version.Int(0)) : 0;
}

bool TableExists(SqliteConnection& db, const char* table) {
  auto found = db.Query("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1");
  found.BindText(1, table);
  return found.Step();
}

/// Recomputes every stored skeleton when the folding is not the one they were made with.
void RefreshSkeletons(SqliteConnection& db) {
  const std::string current = NameSkeletonVersion();
  {
    // The inner block ends this query, and with it its read, before the updates below begin.
    auto stored = db.Query("SELECT value FROM meta WHERE key = 'name_skeleton'");
    if (stored.Step() && stored.Text(0) == current) return;
  }
  // The names are collected first because changing rows while a SELECT is walking the same table
  // leaves it undefined whether they turn up again.
  std::vector<std::pair<std::int64_t, std::string>> names;
  {
    auto rows = db.Query("SELECT board_id, name FROM entries");
    while (rows.Step()) names.emplace_back(rows.Int(0), rows.Text(1));
  }
  for (const auto& [boardId, name] : names) {
    auto update = db.Query("UPDATE entries SET skeleton = ?3 WHERE board_id = ?1 AND name = ?2");
    update.Bind(1, boardId).BindText(2, name).BindText(3, NameSkeleton(name));
    update.Step();
  }
  // Saved under the current folding version, so the next start returns at the check above without
  // touching the entries.
  auto save = db.Query("INSERT OR REPLACE INTO meta (key, value) VALUES ('name_skeleton', ?1)");
  save.BindText(1, current);
  save.Step();
}

/// Keeps the board's counts per score bucket with an entry whose score goes from `removed` to
/// `added` (see RankCounts::Changes).
void CountScores(SqliteConnection& db, std::int64_t boardId, std::optional<std::int64_t> removed,
                 std::optional<std::int64_t> added) {
  for (const RankDelta& delta : RankCounts::Changes(removed, added)) {
    // A missing bucket starts with the change itself and an existing one has it added. A bucket
    // that falls to 0 keeps its row, which adds nothing to the sums in ReadTop.
    auto count = db.Query(
        "INSERT INTO rank_counts (board_id, level, bucket, n) VALUES (?1, ?2, ?3, ?4)"
        " ON CONFLICT (board_id, level, bucket) DO UPDATE SET n = n + excluded.n");
    count.Bind(1, boardId).Bind(2, delta.bucket.level).Bind(3, delta.bucket.bucket).Bind(4, delta.change);
    count.Step();
  }
}

/// Fills the counts of every board from its entries (tables from before them); the shifts are
/// RankCounts::kBitsPerLevel times the level.
void CountEveryEntry(SqliteConnection& db) {
  // Emptied first so that a refill cannot count an entry twice. A score of 70000 is counted at
  // level 0 in bucket 70000, at level 1 in 273 (70000 >> 8), at level 2 in 1 and at level 3 in 0.
  db.Exec("DELETE FROM rank_counts");
  db.Exec("INSERT INTO rank_counts SELECT board_id, 0, score, COUNT(*) FROM entries GROUP BY board_id, score");
  db.Exec("INSERT INTO rank_counts SELECT board_id, 1, score >> 8, COUNT(*) FROM entries GROUP BY board_id, score >> 8");
  db.Exec("INSERT INTO rank_counts SELECT board_id, 2, score >> 16, COUNT(*) FROM entries GROUP BY board_id, score >> 16");
  db.Exec("INSERT INTO rank_counts SELECT board_id, 3, score >> 24, COUNT(*) FROM entries GROUP BY board_id, score >> 24");
}

/// One upload inside the group's transaction, without raising the board's version: returns the
/// board's id when the upload changed it, else 0.
std::int64_t ApplyUpload(SqliteConnection& db, const UploadRequest& upload, const std::string& skeleton,
                         UploadResult& result) {
  // Whatever an earlier call left in the result is wiped, since the paths below set only some of
  // its fields.
  result = {};
  std::int64_t boardId = FindBoard(db, upload.publicKey);
  if (boardId != 0) {
    auto existing = db.Query(
        "SELECT score, owner_salt, owner_hash FROM entries WHERE board_id = ?1 AND name = ?2");
    existing.Bind(1, boardId).BindText(2, upload.name);
    if (existing.Step()) {
      const std::int64_t storedScore = existing.Int(0);
      const std::string salt = existing.Blob(1);
      const std::string ownerHash = existing.Blob(2);
      // Ownership is checked before the scores are compared, so a device that does not own the
      // name is told that it is taken and not what its best score is.
      if (!DigestsEqual(DigestBytes(HashDeviceSecret(salt, upload.deviceSecret)), ownerHash)) {
        result.outcome = UploadOutcome::NameTaken;
        return 0;
      }
      // Lower is better, and a tie keeps the stored entry with its older date and so its place.
      // With 1200 stored, uploads of 1200 and 1300 are kept out, while 1150 improves it.
      if (upload.score >= storedScore) {
        result = {UploadOutcome::Kept, storedScore};
        return 0;
      }
      // The creation date, the owner and the skeleton stay; the new date_ms places the entry
      // behind older ones with the same score.
      auto update = db.Query(
          "UPDATE entries SET score = ?3, date_ms = ?4 WHERE board_id = ?1 AND name = ?2");
      update.Bind(1, boardId).BindText(2, upload.name).Bind(3, upload.score);
      update.Bind(4, upload.nowMs);
      update.Step();
      // Moves the entry from the old score's buckets to the new one's. It has to go with every
      // change of a score, or the ranks ReadTop works out from the counts would drift.
      CountScores(db, boardId, storedScore, upload.score);
      StoreRecording(db, boardId, upload);
      result = {UploadOutcome::Improved, upload.score};
      return boardId;
    }
    // Reached only when the exact name is not on the board, so an owner improving a score is never
    // stopped by a look-alike of that name.
    auto lookAlike =
        db.Query("SELECT 1 FROM entries WHERE board_id = ?1 AND skeleton = ?2 LIMIT 1");
    lookAlike.Bind(1, boardId).BindText(2, skeleton);
    if (lookAlike.Step()) {
      result.outcome = UploadOutcome::NameTaken;
      return 0;
    }
  }
  // Asked last, once nothing but a new name is left, so known and taken names do not use up the
  // allowance. It also comes before the board is created, so a refusal leaves no empty board
  // behind. A result of 0 or less admits the name; a positive one is the wait in seconds.
  if (upload.admitNewName) {
    if (const int wait = upload.admitNewName(); wait > 0) {
      result.outcome = UploadOutcome::TooManyNewNames;
      result.retryAfterSeconds = wait;
      return 0;
    }
  }
  // A board comes into being with its first entry. It starts at version 0, and the caller raises
  // that to 1 in the same write.
  if (boardId == 0) {
    auto create = db.Query("INSERT INTO boards (public_key, version) VALUES (?1, 0) RETURNING id");
    create.BindText(1, upload.publicKey);
    if (!create.Step()) throw SqliteError("board insert returned no id");
    boardId = create.Int(0);
  }
  // A name seen for the first time on this board: it now belongs to this device.
  const std::string salt = RandomBytes(kSaltBytes);
  // ?4 appears twice, so a new entry's creation date equals its score date; later improvements
  // change only the latter.
  auto insert = db.Query(
      "INSERT INTO entries (board_id, name, score, date_ms, owner_salt, owner_hash, skeleton,"
      " created_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?4)");
  insert.Bind(1, boardId).BindText(2, upload.name).Bind(3, upload.score).Bind(4, upload.nowMs);
  insert.BindBlob(5, salt).BindBlob(6, DigestBytes(HashDeviceSecret(salt, upload.deviceSecret)));
  insert.BindText(7, skeleton);
  insert.Step();
  CountScores(db, boardId, std::nullopt, upload.score);
  StoreRecording(db, boardId, upload);
  result = {UploadOutcome::Created, upload.score};
  return boardId;
}

/// A run this device has stored on the board: its first result, into `result`.
bool FindRun(SqliteConnection& db, std::string_view publicKey, const std::string& device, std::string_view run,
             UploadResult& result) {
  // The join makes an unknown board look like an unknown run: no row, and the upload goes on as a
  // new one.
  auto stored = db.Query(
      "SELECT r.name, r.score, r.outcome FROM runs r JOIN boards b ON b.id = r.board_id"
      " WHERE b.public_key = ?1 AND r.device = ?2 AND r.run = ?3");
  stored.BindText(1, publicKey).BindBlob(2, device).BindText(3, run);
  if (!stored.Step()) return false;
  result = {OutcomeFromString(stored.Text(2)), stored.Int(1)};
  // The name stored with the run, which may differ from the name in the repeated upload.
  result.repeatedName = stored.Text(0);
  return true;
}

}  // namespace

SqliteLeaderboardStore::SqliteLeaderboardStore(Database& database) : database_(database) {
  // The tables must be in place before the versions are read from them, so both happen in one
  // write, in this order.
  database_.Write([this](SqliteConnection& db) {
    Migrate(db);
    LoadVersions(db);
  });
  // When the handler is called, the whole map is read again, because versions may have changed
  // without passing through Upload or RemoveName.
  database_.SetExternalChangeHandler([this](SqliteConnection& db) { LoadVersions(db); });
}

// The handler holds a pointer to this store, so it is taken out before the members it uses are
// destroyed.
SqliteLeaderboardStore::~SqliteLeaderboardStore() { database_.SetExternalChangeHandler({}); }

void SqliteLeaderboardStore::Migrate(SqliteConnection& db) {
  // Read once, then every later step runs in turn: a file at version 2 skips the first two blocks
  // and gets the counts and the recordings table, while a new file goes through all four.
  const int version = SchemaVersion(db);
  if (version > kSchemaVersion) {
    throw SqliteError("the database was made by a newer skyhop-server (tables version " +
                      std::to_string(version) + ")");
  }
  if (version < 1) {
    // Version 0 covers both a new file and one whose entries predate the numbering; only the
    // latter already has this table.
    const bool older = TableExists(db, "entries");
    db.Exec(
        "CREATE TABLE IF NOT EXISTS boards ("
        "  id INTEGER PRIMARY KEY,"
        "  public_key TEXT NOT NULL UNIQUE,"
        "  version INTEGER NOT NULL)");
    if (older) {
      // Files from before look-alike names: every name its own skeleton (filled below), its
      // creation taken as the date of its score, the best guess left.
      db.Exec("ALTER TABLE entries ADD COLUMN skeleton TEXT NOT NULL DEFAULT ''");
      db.Exec("ALTER TABLE entries ADD COLUMN created_ms INTEGER NOT NULL DEFAULT 0");
      db.Exec("UPDATE entries SET created_ms = date_ms");
      // Forgetting the stored folding version makes RefreshSkeletons, at the end of Migrate,
      // replace the empty skeletons just added.
      db.Exec("DELETE FROM meta WHERE key = 'name_skeleton'");
    } else {
      // Names are stored in NFC and compare byte for byte (BINARY collation); look-alikes
      // meet through the skeleton.
      db.Exec(
          "CREATE TABLE entries ("
          "  board_id INTEGER NOT NULL REFERENCES boards(id),"
          "  name TEXT NOT NULL,"
          "  score INTEGER NOT NULL,"
          "  date_ms INTEGER NOT NULL,"
          "  owner_salt BLOB NOT NULL,"
          "  owner_hash BLOB NOT NULL,"
          "  skeleton TEXT NOT NULL,"
          "  created_ms INTEGER NOT NULL,"
          "  PRIMARY KEY (board_id, name)) WITHOUT ROWID");
    }
    // The columns follow the ORDER BY of the ranked reads, so the index delivers a board in rank
    // order without a sort. It also finds the equal scores that ReadTop counts.
    db.Exec(
        "CREATE INDEX IF NOT EXISTS entries_by_rank ON entries (board_id, score, date_ms, name)");
    // Not unique: files from before may hold look-alikes of different devices; they stay, and
    // no new one can join them.
    db.Exec("CREATE INDEX IF NOT EXISTS entries_by_skeleton ON entries (board_id, skeleton)");
    // Serves RecentNames, which lists a board by creation date.
    db.Exec("CREATE INDEX IF NOT EXISTS entries_by_age ON entries (board_id, created_ms)");
    db.Exec("PRAGMA user_version = 1");
  }
  if (version < 2) {
    // A run's first result, under the device's run key (RunDeviceKey): its repeats get it again.
    db.Exec(
        "CREATE TABLE IF NOT EXISTS runs ("
        "  board_id INTEGER NOT NULL REFERENCES boards(id),"
        "  device BLOB NOT NULL,"
        "  run TEXT NOT NULL,"
        "  name TEXT NOT NULL,"
        "  score INTEGER NOT NULL,"
        "  outcome TEXT NOT NULL,"
        "  stored_ms INTEGER NOT NULL,"
        "  PRIMARY KEY (board_id, device, run)) WITHOUT ROWID");
    db.Exec("PRAGMA user_version = 2");
  }
  if (version < 3) {
    db.Exec(
        "CREATE TABLE IF NOT EXISTS rank_counts ("
        "  board_id INTEGER NOT NULL REFERENCES boards(id),"
        "  level INTEGER NOT NULL,"
        "  bucket INTEGER NOT NULL,"
        "  n INTEGER NOT NULL,"
        "  PRIMARY KEY (board_id, level, bucket)) WITHOUT ROWID");
    // Entries from before this table have to be counted once here; from then on CountScores keeps
    // the numbers in step. In a new file there is nothing to count.
    CountEveryEntry(db);
    db.Exec("PRAGMA user_version = 3");
  }
  if (version < 4) {
    // Recordings are large (about 100 KB; a ghost about 1.5 MB), so they live in a table of
    // their own: the entries' rows, which every board read and rank count scans, stay small.
    db.Exec(
        "CREATE TABLE IF NOT EXISTS entry_recordings ("
        "  board_id INTEGER NOT NULL,"
        "  name TEXT NOT NULL,"
        "  recording BLOB NOT NULL,"
        "  ghost BLOB NOT NULL,"
        "  PRIMARY KEY (board_id, name))");
    db.Exec("PRAGMA user_version = 4");
  }
  // Runs at every start, not just after a migration, because the folding can change while the
  // tables stay the same.
  RefreshSkeletons(db);
}

// The map is filled from the file first and swapped in under the lock, so readers of BoardVersion
// wait for the swap and not for the query.
void SqliteLeaderboardStore::LoadVersions(SqliteConnection& db) {
  std::unordered_map<std::string, std::int64_t> versions;
  auto rows = db.Query("SELECT public_key, version FROM boards");
  while (rows.Step()) versions.emplace(rows.Text(0), rows.Int(1));
  std::unique_lock lock(versionsMutex_);
  versions_ = std::move(versions);
}

void SqliteLeaderboardStore::PublishVersion(std::string_view publicKey, std::int64_t version) {
  std::unique_lock lock(versionsMutex_);
  // A board not in the map yet starts at 0 here, so its first version replaces that. If 7 is known
  // and 6 arrives late, 7 stays.
  std::int64_t& known = versions_[std::string(publicKey)];
  // Versions only grow; a reload from the file may already hold a later one.
  if (version > known) known = version;
}

UploadResult SqliteLeaderboardStore::Upload(const UploadRequest& upload) {
  UploadResult result;
  std::int64_t changedVersion = 0;
  // The skeleton and the run's device key do not depend on the database, so they are worked out
  // before the write and take no time inside it.
  const std::string skeleton = NameSkeleton(upload.name);
  const std::string runDevice = upload.run.empty() ? std::string() : RunDeviceKey(upload.deviceSecret);
  const auto apply = [&](SqliteConnection& db) {
    // Set back on entry so that a path returning early, such as a repeated run, publishes nothing.
    changedVersion = 0;
    // One writer applies every upload, so a run found missing here cannot be stored meanwhile.
    if (!upload.run.empty() && FindRun(db, upload.publicKey, runDevice, upload.run, result)) return;
    // An id of 0 means no entry changed, so the version stays and copies cached under it remain
    // valid.
    if (const std::int64_t boardId = ApplyUpload(db, upload, skeleton, result)) {
      changedVersion = BumpVersion(db, boardId);
    }
    // Written along with the entry, so a stored run and its remembered result arrive together.
    // Outcomes that do not count as stored leave no row, and the same run can be uploaded again.
    if (!upload.run.empty() && IsStoredOutcome(result.outcome)) {
      auto store = db.Query(
          "INSERT INTO runs (board_id, device, run, name, score, outcome, stored_ms)"
          " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
      // The id is looked up again because ApplyUpload returns 0 for a kept score even though the
      // board exists.
      store.Bind(1, FindBoard(db, upload.publicKey)).BindBlob(2, runDevice).BindText(3, upload.run);
      // For a kept score this is the better one already on the board, not the one uploaded, and a
      // repeat is answered with the same number.
      store.BindText(4, upload.name).Bind(5, result.bestScore).BindText(6, ToString(result.outcome));
      store.Bind(7, upload.nowMs);
      store.Step();
    }
  };
  database_.Write(apply, [&] {
    // Publishing is left to the second callback given to Write, outside the function that makes
    // the change, so the map is not touched while the upload is being applied.
    if (changedVersion != 0) PublishVersion(upload.publicKey, changedVersion);
  });
  return result;
}

// Makes the same checks as ApplyUpload, in the same order, but stores nothing. It asks neither
// about the allowance for new names nor about repeated runs, and the board can change afterwards,
// so the result is a forecast and Upload decides again.
UploadOutcome SqliteLeaderboardStore::Preview(const UploadRequest& upload) {
  UploadOutcome outcome = UploadOutcome::Created;
  const std::string skeleton = NameSkeleton(upload.name);
  database_.Read([&](SqliteConnection& db) {
    const std::int64_t boardId = FindBoard(db, upload.publicKey);
    // With no board there is no name to collide with, so the outcome stays Created.
    if (boardId == 0) return;
    auto existing = db.Query(
        "SELECT score, owner_salt, owner_hash FROM entries WHERE board_id = ?1 AND name = ?2");
    existing.Bind(1, boardId).BindText(2, upload.name);
    if (existing.Step()) {
      if (!DigestsEqual(DigestBytes(HashDeviceSecret(existing.Blob(1), upload.deviceSecret)), existing.Blob(2)))
        outcome = UploadOutcome::NameTaken;
      else
        outcome = upload.score >= existing.Int(0) ? UploadOutcome::Kept : UploadOutcome::Improved;
      return;
    }
    auto lookAlike = db.Query("SELECT 1 FROM entries WHERE board_id = ?1 AND skeleton = ?2 LIMIT 1");
    lookAlike.Bind(1, boardId).BindText(2, skeleton);
    if (lookAlike.Step()) outcome = UploadOutcome::NameTaken;
  });
  return outcome;
}

EntryRun SqliteLeaderboardStore::ReadRun(std::string_view publicKey, int rank) {
  EntryRun run;
  // Ranks start at 1, and a smaller one would turn into a negative offset below.
  if (rank < 1) return run;
  database_.Read([&](SqliteConnection& db) {
    const std::int64_t boardId = FindBoard(db, publicKey, run.version);
    if (boardId == 0) return;
    // The inner SELECT picks the one entry at the rank before the join, so rank 3 skips two rows.
    // The left join keeps an entry without a recording: it is found, with both blobs empty. Past
    // the last rank, found stays false although the version is already filled in.
    auto entry = db.Query(
        "SELECT e.name, e.score, r.recording, r.ghost FROM"
        " (SELECT name, score FROM entries WHERE board_id = ?1 ORDER BY score, date_ms, name LIMIT 1 OFFSET ?2) e"
        " LEFT JOIN entry_recordings r ON r.board_id = ?1 AND r.name = e.name");
    entry.Bind(1, boardId).Bind(2, static_cast<std::int64_t>(rank - 1));
    if (!entry.Step()) return;
    run.found = true;
    run.name = entry.Text(0);
    run.score = entry.Int(1);
    run.recording = entry.Blob(2);
    run.ghost = entry.Blob(3);
  });
  return run;
}

// Answered from memory under a shared lock, so many requests can ask at once; 0 stands for a board
// that is not known.
std::int64_t SqliteLeaderboardStore::BoardVersion(std::string_view publicKey) {
  std::shared_lock lock(versionsMutex_);
  const auto found = versions_.find(std::string(publicKey));
  return found == versions_.end() ? 0 : found->second;
}

BoardSnapshot SqliteLeaderboardStore::ReadBoard(std::string_view publicKey) {
  BoardSnapshot snapshot;
  database_.Read([&](SqliteConnection& db) {
    const std::int64_t boardId = FindBoard(db, publicKey, snapshot.version);
    if (boardId == 0) return;
    auto rows = db.Query(
        "SELECT name, score, date_ms FROM entries WHERE board_id = ?1"
        " ORDER BY score, date_ms, name");
    rows.Bind(1, boardId);
    while (rows.Step()) {
      // The rank is the position in the list, so equal scores get different ranks, the earlier
      // date first and then the name.
      const int rank = static_cast<int>(snapshot.entries.size()) + 1;
      snapshot.entries.push_back({rows.Text(0), rows.Int(1), rows.Int(2), rank});
    }
  });
  return snapshot;
}

BoardSnapshot SqliteLeaderboardStore::ReadTop(std::string_view publicKey, std::size_t count,
                                              std::string_view name) {
  BoardSnapshot snapshot;
  database_.Read([&](SqliteConnection& db) {
    const std::int64_t boardId = FindBoard(db, publicKey, snapshot.version);
    if (boardId == 0) return;
    auto rows = db.Query(
        "SELECT name, score, date_ms FROM entries WHERE board_id = ?1"
        " ORDER BY score, date_ms, name LIMIT ?2");
    rows.Bind(1, boardId).Bind(2, static_cast<std::int64_t>(count));
    bool nameListed = false;
    while (rows.Step()) {
      const int rank = static_cast<int>(snapshot.entries.size()) + 1;
      snapshot.entries.push_back({rows.Text(0), rows.Int(1), rows.Int(2), rank});
      nameListed = nameListed || snapshot.entries.back().name == name;
    }
    // The name's own entry is added only when it lies outside the top, so the snapshot holds at
    // most count + 1 entries, and the last one's rank may jump.
    if (name.empty() || nameListed) return;
    auto own = db.Query("SELECT score, date_ms FROM entries WHERE board_id = ?1 AND name = ?2");
    own.Bind(1, boardId).BindText(2, name);
    if (!own.Step()) return;
    StoredEntry entry{std::string(name), own.Int(0), own.Int(1), 0};
    // The lower scores from the counts, the equal ones before it from the rank index.
    const auto ranges = RankCounts::RangesBelow(entry.score);
    auto above = db.Query(
        "SELECT (SELECT COALESCE(SUM(n), 0) FROM rank_counts WHERE board_id = ?1 AND level = ?2 AND bucket >= ?3 AND bucket < ?4)"
        " + (SELECT COALESCE(SUM(n), 0) FROM rank_counts WHERE board_id = ?1 AND level = ?5 AND bucket >= ?6 AND bucket < ?7)"
        " + (SELECT COALESCE(SUM(n), 0) FROM rank_counts WHERE board_id = ?1 AND level = ?8 AND bucket >= ?9 AND bucket < ?10)"
        " + (SELECT COALESCE(SUM(n), 0) FROM rank_counts WHERE board_id = ?1 AND level = ?11 AND bucket >= ?12 AND bucket < ?13)"
        " + (SELECT COUNT(*) FROM entries WHERE board_id = ?1 AND score = ?14 AND (date_ms, name) < (?15, ?16))");
    above.Bind(1, boardId);
    // Each level takes three parameters: level 0 fills ?2 to ?4 and the fourth pass ?11 to ?13.
    // The SQL spells out four sums, so a change to kLevels needs a change to the query and to the
    // numbers from ?14 on.
    for (int i = 0; i < RankCounts::kLevels; ++i) {
      above.Bind(2 + 3 * i, ranges[i].level).Bind(3 + 3 * i, ranges[i].from).Bind(4 + 3 * i, ranges[i].to);
    }
    // The pair comparison repeats the tie order of the list: an earlier date, or the same date and
    // a smaller name. The entry does not count itself, hence the 1 added below: 40 lower scores
    // and 2 earlier ties give rank 43.
    above.Bind(14, entry.score).Bind(15, entry.dateMs).BindText(16, name);
    above.Step();
    entry.rank = static_cast<int>(above.Int(0)) + 1;
    snapshot.entries.push_back(std::move(entry));
  });
  return snapshot;
}

bool SqliteLeaderboardStore::RemoveName(std::string_view publicKey, std::string_view name) {
  std::int64_t changedVersion = 0;
  database_.Write(
      [&](SqliteConnection& db) {
        const std::int64_t boardId = FindBoard(db, publicKey);
        if (boardId == 0) return;
        // RETURNING hands back the score, which is needed to take the entry out of its buckets; no
        // row means the name was not there, and nothing changes.
        auto remove = db.Query("DELETE FROM entries WHERE board_id = ?1 AND name = ?2 RETURNING score");
        remove.Bind(1, boardId).BindText(2, name);
        if (!remove.Step()) return;
        CountScores(db, boardId, remove.Int(0), std::nullopt);  // the whole delete ran at the first step
        changedVersion = BumpVersion(db, boardId);
        // No foreign key links recordings to entries, so this row is deleted by hand. Rows in runs
        // stay: a repeat of a stored run gets its first result and does not bring the name back.
        auto run = db.Query("DELETE FROM entry_recordings WHERE board_id = ?1 AND name = ?2");
        run.Bind(1, boardId).BindText(2, name);
        run.Step();
      },
      [&] {
        if (changedVersion != 0) PublishVersion(publicKey, changedVersion);
      });
  return changedVersion != 0;
}

std::vector<NameRecord> SqliteLeaderboardStore::RecentNames(std::string_view publicKey,
                                                            std::size_t count) {
  std::vector<NameRecord> names;
  database_.Read([&](SqliteConnection& db) {
    const std::int64_t boardId = FindBoard(db, publicKey);
    if (boardId == 0) return;
    // Ordered by when a name first appeared, so improving a score does not move it up; names
    // created in the same millisecond follow alphabetically by bytes.
    auto rows = db.Query(
        "SELECT name, score, created_ms, date_ms FROM entries WHERE board_id = ?1"
        " ORDER BY created_ms DESC, name LIMIT ?2");
    rows.Bind(1, boardId).Bind(2, static_cast<std::int64_t>(count));
    while (rows.Step()) names.push_back({rows.Text(0), rows.Int(1), rows.Int(2), rows.Int(3)});
  });
  return names;
}

void SqliteLeaderboardStore::Backup(const std::string& file) { database_.Backup(file); }

}  // namespace skyserver
