/*
 * Keeps leaderboards in PostgreSQL, where several servers may share them. Upload calls queue up as
 * jobs for one writer thread, which applies a group of them in a single transaction and then wakes
 * the callers; reads go to the pool on the calling thread. A transaction that changes a board
 * raises the version on the board's row and sends a notification, and a listener thread feeds what
 * it hears into the in-memory map that BoardVersion answers from. The constructor migrates and
 * checks the database before either thread starts, and the destructor drains the writer before it
 * stops the listener.
 */
#include "server/PostgresLeaderboardStore.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <tuple>

#include "server/NameFolding.h"
#include "server/SecretHash.h"

namespace skyserver {
namespace {

constexpr std::size_t kSaltBytes = 16;
// The LISTEN statements below spell this name out again, so all of them have to change together.
constexpr const char* kChannel = "skyhop_board";
/// Any fixed number: the advisory lock that lets one server at a time migrate the schema.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7414001)";
// Also bounds how long the listener takes to notice stopping_, since it looks at the flag between
// polls.
constexpr int kListenPollMs = 200;
constexpr int kReconnectPauseMs = 1000;
/// A lost race for a new name is looked up again; a second loss would need a third device.
constexpr int kClaimAttempts = 3;

// The digest's raw bytes, not hex, as the owner_hash column holds them and DigestsEqual compares
// them.
std::string DigestBytes(const Sha256Digest& digest) {
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// Returns 0 for an unknown key; BIGSERIAL ids start at 1, so 0 never names a board.
std::int64_t FindBoard(PostgresConnection& db, std::string_view publicKey) {
  PgResult board = db.Run("SELECT id FROM boards WHERE public_key = $1", {PgParam::Text(publicKey)});
  return board.rows() > 0 ? board.Int(0, 0) : 0;
}

/// Raises the version and tells every listening server; both take effect at COMMIT.
std::int64_t BumpVersion(PostgresConnection& db, std::int64_t boardId, std::string_view publicKey) {
  // The update locks the board's row until the transaction ends, so a second server bumping the
  // same board waits and gets the next number: versions rise in commit order.
  PgResult bumped = db.Run("UPDATE boards SET version = version + 1 WHERE id = $1 RETURNING version",
                           {PgParam::Int(boardId)});
  if (bumped.rows() == 0) throw PostgresError("board version update returned nothing");
  const std::int64_t version = bumped.Int(0, 0);
  // pg_notify is used because a NOTIFY statement takes no bound parameters. The payload is key,
  // space, version, such as "abc 12", and the listener in the constructor splits it at the last
  // space.
  db.Run("SELECT pg_notify($1, $2)",
         {PgParam::Text(kChannel), PgParam::Text(std::string(publicKey) + " " + std::to_string(version))});
  return version;
}

// Brings the schema up to date inside the caller's transaction, so a failure leaves nothing half
// made. Each step can be repeated on a database that already has it, because this runs at every
// start.
void Migrate(PostgresConnection& db) {
  // Must come first: a second server starting now waits here until this transaction ends, then
  // finds the tables in place.
  db.Exec(kMigrationLock);
  db.Exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
  db.Exec(
      "CREATE TABLE IF NOT EXISTS boards ("
      "  id BIGSERIAL PRIMARY KEY,"
      "  public_key TEXT NOT NULL UNIQUE,"
      "  version BIGINT NOT NULL)");
  // Names in NFC, compared byte for byte; ranks order names by bytes too (COLLATE "C"), as the
  // SQLite store does.
  db.Exec(
      "CREATE TABLE IF NOT EXISTS entries ("
      "  board_id BIGINT NOT NULL REFERENCES boards(id),"
      "  name TEXT COLLATE \"C\" NOT NULL,"
      "  score BIGINT NOT NULL,"
      "  date_ms BIGINT NOT NULL,"
      "  owner_salt BYTEA NOT NULL,"
      "  owner_hash BYTEA NOT NULL,"
      "  skeleton TEXT COLLATE \"C\" NOT NULL,"
      "  created_ms BIGINT NOT NULL,"
      "  PRIMARY KEY (board_id, name))");
  // Two names with one skeleton cannot share a board. ApplyUpload's ON CONFLICT DO NOTHING relies
  // on this index, and on the primary key, to settle races between servers.
  db.Exec("CREATE UNIQUE INDEX IF NOT EXISTS entries_by_skeleton ON entries (board_id, skeleton)");
  // Same columns and order as the ranking's ORDER BY, so the top of a board and the count of
  // entries above a given one can be read from the index.
  db.Exec("CREATE INDEX IF NOT EXISTS entries_by_rank ON entries (board_id, score, date_ms, name)");
  db.Exec("CREATE INDEX IF NOT EXISTS entries_by_age ON entries (board_id, created_ms)");
  // A run's first result, under the device's run key (RunDeviceKey): its repeats get it again.
  db.Exec(
      "CREATE TABLE IF NOT EXISTS runs ("
      "  board_id BIGINT NOT NULL REFERENCES boards(id),"
      "  device BYTEA NOT NULL,"
      "  run TEXT COLLATE \"C\" NOT NULL,"
      "  name TEXT COLLATE \"C\" NOT NULL,"
      "  score BIGINT NOT NULL,"
      "  outcome TEXT NOT NULL,"
      "  stored_ms BIGINT NOT NULL,"
      "  PRIMARY KEY (board_id, device, run))");
  // The recordings stored with the entries, large, in a table of their own (see the SQLite store).
  db.Exec(
      "CREATE TABLE IF NOT EXISTS entry_recordings ("
      "  board_id BIGINT NOT NULL,"
      "  name TEXT COLLATE \"C\" NOT NULL,"
      "  recording BYTEA NOT NULL,"
      "  ghost BYTEA NOT NULL,"
      "  PRIMARY KEY (board_id, name),"
      "  FOREIGN KEY (board_id, name) REFERENCES entries (board_id, name) ON DELETE CASCADE)");
  db.Exec(
      "CREATE TABLE IF NOT EXISTS events ("
      "  id BIGSERIAL PRIMARY KEY,"
      "  received_ms BIGINT NOT NULL,"
      "  device_time_ms BIGINT NOT NULL,"
      "  name TEXT NOT NULL,"
      "  params TEXT NOT NULL)");  // JSON object of name -> integer
  // DO NOTHING keeps the id made at the first start, so later starts and other servers on this
  // database read the same one.
  db.Run("INSERT INTO meta (key, value) VALUES ('instance', $1) ON CONFLICT (key) DO NOTHING",
         {PgParam::Text(ToHex(RandomBytes(8)))});

  // Skeletons are stored, so they are only comparable with new ones while the folding is the same.
  // The version they were made with is kept beside them to notice a change.
  const std::string folding = NameSkeletonVersion();
  PgResult stored = db.Run("SELECT value FROM meta WHERE key = 'name_skeleton'");
  if (stored.rows() > 0 && stored.Text(0, 0) == folding) return;
  // Rebuilt once the folding changes. Two names may meet under the new folding; the unique
  // index then refuses the update and the server does not start until one of them is removed.
  PgResult names = db.Run("SELECT board_id, name FROM entries");
  for (int row = 0; row < names.rows(); ++row) {
    const std::string name = names.Text(row, 1);
    db.Run("UPDATE entries SET skeleton = $3 WHERE board_id = $1 AND name = $2",
           {PgParam::Int(names.Int(row, 0)), PgParam::Text(name), PgParam::Text(NameSkeleton(name))});
  }
  // Written in the same transaction as the rebuilt skeletons, so a rebuild that fails leaves the
  // old version in place and is tried again at the next start.
  db.Run("INSERT INTO meta (key, value) VALUES ('name_skeleton', $1)"
         " ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value",
         {PgParam::Text(folding)});
}

/// The recording (and ghost) of an entry just created or improved: the upload's, or none.
void StoreRecording(PostgresConnection& db, std::int64_t boardId, const UploadRequest& upload) {
  // An improved entry may still have the recording of its older, worse run. Deleting it keeps a
  // recording from being shown with a score it does not belong to.
  if (upload.recording.empty() && upload.ghost.empty()) {
    db.Run("DELETE FROM entry_recordings WHERE board_id = $1 AND name = $2", {PgParam::Int(boardId), PgParam::Text(upload.name)});
    return;
  }
  // Both columns are replaced together, even if one of them is empty. The foreign key requires the
  // entry's row to exist already, so callers store the entry first.
  db.Run("INSERT INTO entry_recordings (board_id, name, recording, ghost) VALUES ($1, $2, $3, $4)"
         " ON CONFLICT (board_id, name) DO UPDATE SET recording = EXCLUDED.recording, ghost = EXCLUDED.ghost",
         {PgParam::Int(boardId), PgParam::Text(upload.name), PgParam::Bytes(upload.recording), PgParam::Bytes(upload.ghost)});
}

/// One upload inside the group's transaction, without raising the board's version: returns the
/// board's id when the upload changed it, else 0.
std::int64_t ApplyUpload(PostgresConnection& db, const UploadRequest& upload, const std::string& skeleton,
                         UploadResult& result) {
  // Cleared because a group that is run again passes the same result object, which may still hold
  // the outcome of the undone try.
  result = {};
  std::int64_t boardId = FindBoard(db, upload.publicKey);
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    if (boardId != 0) {
      // FOR UPDATE holds the row until the transaction ends, so neither the score nor the owner
      // can change between this look and the update below.
      PgResult existing = db.Run(
          "SELECT score, owner_salt, owner_hash FROM entries WHERE board_id = $1 AND name = $2"
          " FOR UPDATE",
          {PgParam::Int(boardId), PgParam::Text(upload.name)});
      if (existing.rows() > 0) {
        const std::int64_t storedScore = existing.Int(0, 0);
        const std::string salt = existing.Bytes(0, 1);
        // The device proves it owns the name by hashing its secret with the entry's own salt to
        // the stored hash. This comes before the score check, so another device gets NameTaken
        // whatever its score.
        if (!DigestsEqual(DigestBytes(HashDeviceSecret(salt, upload.deviceSecret)), existing.Bytes(0, 2))) {
          result.outcome = UploadOutcome::NameTaken;
          return 0;
        }
        // Lower scores are better and a tie changes nothing: with 50 stored, an upload of 50 or 60
        // is Kept with best score 50, while 49 is Improved. Keeping the older date on a tie also
        // keeps the entry's rank.
        if (upload.score >= storedScore) {
          result = {UploadOutcome::Kept, storedScore};
          return 0;
        }
        // created_ms is left alone, so RecentNames still orders the name by when it first
        // appeared.
        db.Run("UPDATE entries SET score = $3, date_ms = $4 WHERE board_id = $1 AND name = $2",
               {PgParam::Int(boardId), PgParam::Text(upload.name), PgParam::Int(upload.score),
                PgParam::Int(upload.nowMs)});
        StoreRecording(db, boardId, upload);
        result = {UploadOutcome::Improved, upload.score};
        return boardId;
      }
      // The exact name is free at this point, but a different name that folds to the same skeleton
      // blocks it as well.
      PgResult lookAlike = db.Run("SELECT name FROM entries WHERE board_id = $1 AND skeleton = $2",
                                  {PgParam::Int(boardId), PgParam::Text(skeleton)});
      if (lookAlike.rows() > 0) {
        // The name itself, committed by another server since the look above (the same device
        // sending again while its first try was under way): looked up once more.
        if (lookAlike.Text(0, 0) == upload.name) continue;
        result.outcome = UploadOutcome::NameTaken;
        return 0;
      }
    }
    // Asked only for a name not on the board yet, and only on the first pass, so going round the
    // loop after a lost race does not ask twice for one upload. A positive answer is the number of
    // seconds to wait.
    if (attempt == 0 && upload.admitNewName) {
      if (const int wait = upload.admitNewName(); wait > 0) {
        result.outcome = UploadOutcome::TooManyNewNames;
        result.retryAfterSeconds = wait;
        return 0;
      }
    }
    if (boardId == 0) {
      // Another server may create the same board at this moment. DO NOTHING returns no id in that
      // case, so the id is looked up afterwards, whoever inserted the row. The version starts at 0
      // and the bump at the end of the group makes it 1.
      db.Run("INSERT INTO boards (public_key, version) VALUES ($1, 0) ON CONFLICT DO NOTHING",
             {PgParam::Text(upload.publicKey)});
      boardId = FindBoard(db, upload.publicKey);
    }
    const std::string salt = RandomBytes(kSaltBytes);
    // Waits for a racing insert of the same name or skeleton; if that one commits, nothing is
    // inserted here and the loop looks again, now finding the winner's row.
    PgResult inserted = db.Run(
        "INSERT INTO entries (board_id, name, score, date_ms, owner_salt, owner_hash, skeleton,"
        " created_ms) VALUES ($1, $2, $3, $4, $5, $6, $7, $4) ON CONFLICT DO NOTHING RETURNING 1",
        {PgParam::Int(boardId), PgParam::Text(upload.name), PgParam::Int(upload.score),
         PgParam::Int(upload.nowMs), PgParam::Bytes(salt),
         PgParam::Bytes(DigestBytes(HashDeviceSecret(salt, upload.deviceSecret))), PgParam::Text(skeleton)});
    // No row back means a conflict on the name or the skeleton. The next pass then finds the
    // winner and answers as for an entry that was there from the start.
    if (inserted.rows() > 0) {
      StoreRecording(db, boardId, upload);
      result = {UploadOutcome::Created, upload.score};
      return boardId;
    }
  }
  throw PostgresError("the name kept being claimed by other uploads");
}

/// A run this device has stored on the board: its first result, into `result`.
bool FindRun(PostgresConnection& db, std::string_view publicKey, const std::string& device, std::string_view run,
             UploadResult& result) {
  // Sees rows written earlier in the same transaction too, so a run sent twice within one group is
  // applied once. An unknown board joins to nothing and counts as not found.
  PgResult stored = db.Run(
      "SELECT r.name, r.score, r.outcome FROM runs r JOIN boards b ON b.id = r.board_id"
      " WHERE b.public_key = $1 AND r.device = $2 AND r.run = $3",
      {PgParam::Text(publicKey), PgParam::Bytes(device), PgParam::Text(run)});
  if (stored.rows() == 0) return false;
  result = {OutcomeFromString(stored.Text(0, 2)), stored.Int(0, 1)};
  result.repeatedName = stored.Text(0, 0);
  return true;
}

/// ApplyUpload at most once per run. Other servers may take the same run at the same moment:
/// the run's row is inserted in the upload's transaction, so a racing insert waits for that
/// commit, finds the row, undoes its own try and answers the stored result.
std::int64_t ApplyUploadOnce(PostgresConnection& db, const UploadRequest& upload, const std::string& skeleton,
                             UploadResult& result) {
  // Without a run id there is nothing to recognise a repeat by, so the upload is applied each time
  // it arrives.
  if (upload.run.empty()) return ApplyUpload(db, upload, skeleton, result);
  const std::string device = RunDeviceKey(upload.deviceSecret);
  // Returning 0 tells CommitGroup that the board did not change, so a repeat raises no version.
  if (FindRun(db, upload.publicKey, device, upload.run, result)) return 0;
  // Marks the point to return to if another server turns out to have stored this run first. It
  // nests inside CommitGroup's own savepoint.
  db.Exec("SAVEPOINT run");
  const std::int64_t changedBoard = ApplyUpload(db, upload, skeleton, result);
  // An outcome that is not stored leaves no row in runs, so the device can send the same run again
  // later and have it judged afresh.
  if (!IsStoredOutcome(result.outcome)) {
    db.Exec("RELEASE run");
    return changedBoard;
  }
  PgResult inserted = db.Run(
      "INSERT INTO runs (board_id, device, run, name, score, outcome, stored_ms)"
      " SELECT id, $2, $3, $4, $5, $6, $7 FROM boards WHERE public_key = $1"
      " ON CONFLICT DO NOTHING RETURNING 1",
      {PgParam::Text(upload.publicKey), PgParam::Bytes(device), PgParam::Text(upload.run), PgParam::Text(upload.name),
       PgParam::Int(result.bestScore), PgParam::Text(ToString(result.outcome)), PgParam::Int(upload.nowMs)});
  if (inserted.rows() > 0) {
    db.Exec("RELEASE run");
    return changedBoard;
  }
  // Takes back the entry and recording ApplyUpload has just written, as the other server's
  // transaction already counted this run. ROLLBACK TO keeps the savepoint itself, hence the
  // RELEASE after it.
  db.Exec("ROLLBACK TO run");
  db.Exec("RELEASE run");
  if (!FindRun(db, upload.publicKey, device, upload.run, result)) throw PostgresError("a stored run vanished");
  return 0;
}

}  // namespace

namespace {

/// PostgreSQL's counterpart of SQLite's quick check: amcheck verifies every B-tree index of the
/// tables and that every row is in them, reading each page (so damaged table pages fail too).
/// Without amcheck, or without the right to use it, the check is skipped with a warning.
void CheckForDamage(PostgresConnection& db, const std::string& url) {
  // In PostgreSQL a failed statement makes the rest of its transaction unusable. Rolling back to
  // this savepoint lets the caller's transaction, with the migration in it, go on when the check
  // cannot run.
  db.Exec("SAVEPOINT amcheck");
  try {
    db.Exec("CREATE EXTENSION IF NOT EXISTS amcheck");
    PgResult indexes = db.Run(
        "SELECT c.oid::regclass::text FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid"
        " JOIN pg_class t ON t.oid = i.indrelid JOIN pg_am a ON a.oid = c.relam"
         " WHERE t.relname IN ('meta', 'boards', 'entries', 'runs')"
        " AND t.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema())"
        " AND a.amname = 'btree'");
    for (int row = 0; row < indexes.rows(); ++row) {
      // The passed true asks for the slower part of the check, that each table row has its entry
      // in the index.
      db.Run("SELECT bt_index_check($1::regclass, true)", {PgParam::Text(indexes.Text(row, 0))});
    }
    db.Exec("RELEASE amcheck");
  } catch (const PostgresError& error) {
    db.Exec("ROLLBACK TO amcheck");
    db.Exec("RELEASE amcheck");
    // A prefix test on the SQLSTATE class: "XX001" and "XX002" stop the start, while "42501" (no
    // privilege) falls through to the warning.
    if (error.sqlState().rfind("XX", 0) == 0) {  // data_corrupted, index_corrupted, ...
      throw PostgresError("the PostgreSQL database " + RedactedUrl(url) + " is damaged (" + error.what() +
                              "); skyhop-server does not serve a damaged board. Stop every server, restore the "
                              "last pg_dump into a new database (createdb, then pg_restore --dbname=...) and "
                              "start the servers on it",
                          error.sqlState());
    }
    std::cerr << "skyhop-server: " << RedactedUrl(url) << " is not checked for damage (amcheck: "
              << error.what() << ")" << std::endl;
  }
}

}  // namespace

// Throws if the database cannot be reached, migrated or is found damaged, and then no thread has
// been started. Migration and check share one transaction, so a damaged database is left without
// the migration's changes.
PostgresLeaderboardStore::PostgresLeaderboardStore(PostgresPool& pool) : pool_(pool) {
  pool_.Transaction([&](PostgresConnection& db) {
    Migrate(db);
    CheckForDamage(db, pool_.url());
    PgResult instance = db.Run("SELECT value FROM meta WHERE key = 'instance'");
    if (instance.rows() > 0) instanceId_ = instance.Text(0, 0);
  });
  // Listening starts before the versions are read, so no change falls in between.
  auto listening = std::make_unique<PostgresConnection>(pool_.url());
  listening->Exec("LISTEN skyhop_board");
  pool_.Transaction([&](PostgresConnection& db) { LoadVersions(db); });
  writer_ = std::thread([this] { RunWriter(); });
  // The thread takes over the connection and closes it when it ends. Each round either waits on a
  // working connection or replaces a lost one.
  listener_ = std::thread([this, connection = listening.release()] {
    std::unique_ptr<PostgresConnection> db(connection);
    while (!stopping_) {
      if (db && db->healthy()) {
        pollfd ready{db->socket(), POLLIN, 0};
        if (poll(&ready, 1, kListenPollMs) > 0 &&
            !db->TakeNotifications([this](const std::string& payload) {
              const std::size_t space = payload.rfind(' ');
              if (space == std::string::npos) return;
              PublishVersion(payload.substr(0, space), std::strtoll(payload.c_str() + space + 1, nullptr, 10));
            })) {
          // The next round finds no connection and goes on to reconnect below.
          db.reset();
        }
        continue;
      }
      // Notifications sent while not listening are lost: listen again, then read every version.
      try {
        db = std::make_unique<PostgresConnection>(pool_.url());
        db->Exec("LISTEN skyhop_board");
        pool_.Transaction([&](PostgresConnection& reader) { LoadVersions(reader); });
      } catch (const PostgresError& error) {
        // Drops the connection even if LISTEN worked and only reading the versions failed;
        // otherwise the next round would carry on with the missed changes never read.
        db.reset();
        std::cerr << "skyhop-server: listening for board changes failed: " << error.what() << std::endl;
        // Sleeps 1000 ms in five steps of 200, so closing the store does not have to wait out the
        // whole pause.
        for (int waited = 0; waited < kReconnectPauseMs && !stopping_; waited += kListenPollMs) {
          std::this_thread::sleep_for(std::chrono::milliseconds(kListenPollMs));
        }
      }
    }
  });
}

// Uploads already queued are still committed and answered, because RunWriter returns only once the
// queue is empty; later ones are refused by Upload.
PostgresLeaderboardStore::~PostgresLeaderboardStore() {
  {
    std::lock_guard lock(queueMutex_);
    writerStopping_ = true;
  }
  queueWake_.notify_one();
  if (writer_.joinable()) writer_.join();
  stopping_ = true;
  if (listener_.joinable()) listener_.join();
}

void PostgresLeaderboardStore::LoadVersions(PostgresConnection& db) {
  PgResult rows = db.Run("SELECT public_key, version FROM boards");
  std::unique_lock lock(versionsMutex_);
  for (int row = 0; row < rows.rows(); ++row) {
    std::int64_t& known = versions_[rows.Text(row, 0)];
    // The writer or RemoveName may have published a newer version since these rows were read, so a
    // known version is never lowered.
    known = std::max(known, rows.Int(row, 1));
  }
}

// Tolerates versions that arrive late or twice. A server also hears its own notifications, after
// having published the same number itself.
void PostgresLeaderboardStore::PublishVersion(std::string_view publicKey, std::int64_t version) {
  std::unique_lock lock(versionsMutex_);
  std::int64_t& known = versions_[std::string(publicKey)];
  if (version > known) known = version;
}


// Blocks until the writer has committed or given up on the upload, then returns its result or
// rethrows its error on the calling thread.
UploadResult PostgresLeaderboardStore::Upload(const UploadRequest& upload) {
  const std::string skeleton = NameSkeleton(upload.name);
  // The job lives on this stack and the queue holds only a pointer to it. That is sound because
  // this call does not return before the writer sets done, its last use of the job being under
  // queueMutex_.
  Job job{&upload, &skeleton};
  std::unique_lock lock(queueMutex_);
  if (writerStopping_) throw PostgresError("the store is closing");
  queue_.push_back(&job);
  queueWake_.notify_one();
  job.wake.wait(lock, [&] { return job.done; });
  if (job.error) std::rethrow_exception(job.error);
  return job.result;
}

// Uploads that arrive during a commit gather in the queue and go out together in the next group,
// so under load many share one COMMIT. The writer keeps a connection of its own instead of
// borrowing from the pool.
void PostgresLeaderboardStore::RunWriter() {
  std::unique_ptr<PostgresConnection> db;
  std::vector<Job*> group;
  std::unique_lock lock(queueMutex_);
  for (;;) {
    queueWake_.wait(lock, [this] { return !queue_.empty() || writerStopping_; });
    // Reached with an empty queue only when the store is closing.
    if (queue_.empty()) return;
    while (!queue_.empty() && group.size() < kMaxGroup) {
      group.push_back(queue_.front());
      queue_.pop_front();
    }
    // Released for the database work, so that Upload can go on queueing meanwhile.
    lock.unlock();
    for (int attempt = 1;; ++attempt) {
      try {
        if (!db || !db->healthy()) db = std::make_unique<PostgresConnection>(pool_.url());
        CommitGroup(*db, group);
        break;
      } catch (const PostgresError& error) {
        try {
          // Ends the failed transaction so the connection can serve the next try or group. If even
          // that fails the connection is given up, and a new one is opened when next needed.
          if (db) db->Exec("ROLLBACK");
        } catch (const PostgresError&) {
          db.reset();
        }
        // Serialization failure and deadlock are worth another go, as the rollback undid
        // everything: tries 1 and 2 may be repeated, the third is final.
        const bool retry = (error.sqlState() == "40001" || error.sqlState() == "40P01") && attempt < 3;
        if (!retry) {
          // The whole group shares the fate of its transaction, including uploads that had
          // succeeded within it. The inner handler has ended here, so the current exception is the
          // group's error again.
          for (Job* job : group) job->error = std::current_exception();
          break;
        }
      }
    }
    lock.lock();
    for (Job* job : group) {
      // Set and notified with the mutex held: the waiting Upload cannot wake, return and destroy
      // its job until this thread lets go of the lock.
      job->done = true;
      job->wake.notify_one();
    }
    group.clear();
  }
}

// Applies the group in one transaction, each upload under its own savepoint. An upload's own
// failure ends up in its job, while a failure of BEGIN, a savepoint command, a version bump or
// COMMIT is thrown to RunWriter.
void PostgresLeaderboardStore::CommitGroup(PostgresConnection& db, std::vector<Job*>& group) {
  // Rows are locked in one order by every server (board, then name), and the boards' versions
  // last, once per board, so two servers' groups wait for each other but never deadlock.
  std::sort(group.begin(), group.end(), [](const Job* a, const Job* b) {
    return std::tie(a->upload->publicKey, a->upload->name) < std::tie(b->upload->publicKey, b->upload->name);
  });
  std::map<std::string, std::int64_t> changedBoards;  // public key -> board id
  db.Exec("BEGIN");
  for (Job* job : group) {
    // A repeated group must not keep the error of its earlier try.
    job->error = nullptr;
    db.Exec("SAVEPOINT change");
    try {
      if (const std::int64_t boardId = ApplyUploadOnce(db, *job->upload, *job->skeleton, job->result)) {
        // Several uploads to one board leave one entry here, so three changes in a group raise its
        // version by 1, not 3.
        changedBoards.emplace(std::string(job->upload->publicKey), boardId);
      }
      db.Exec("RELEASE change");
    } catch (...) {
      // Only this upload is undone; a failure here ends the whole group in RunWriter.
      job->error = std::current_exception();
      db.Exec("ROLLBACK TO change");
      db.Exec("RELEASE change");
    }
  }
  std::map<std::string, std::int64_t> versions;
  for (const auto& [publicKey, boardId] : changedBoards) {
    versions[publicKey] = BumpVersion(db, boardId, publicKey);
  }
  db.Exec("COMMIT");
  // Only after COMMIT: published earlier, BoardVersion could name a version that ReadBoard does
  // not find yet, or that a failed commit takes back.
  for (const auto& [publicKey, version] : versions) PublishVersion(publicKey, version);
}

// Tells what Upload would answer, with the same checks in the same order, but takes no row lock
// and writes nothing. Another upload can change the answer right afterwards, and neither
// admitNewName nor stored runs are consulted.
UploadOutcome PostgresLeaderboardStore::Preview(const UploadRequest& upload) {
  UploadOutcome outcome = UploadOutcome::Created;
  const std::string skeleton = NameSkeleton(upload.name);
  pool_.Transaction([&](PostgresConnection& db) {
    // The pool may run this function again after a conflict, so each try starts from the default;
    // the read methods below reset their results for the same reason.
    outcome = UploadOutcome::Created;
    const std::int64_t boardId = FindBoard(db, upload.publicKey);
    if (boardId == 0) return;
    PgResult existing = db.Run("SELECT score, owner_salt, owner_hash FROM entries WHERE board_id = $1 AND name = $2",
                               {PgParam::Int(boardId), PgParam::Text(upload.name)});
    if (existing.rows() > 0) {
      if (!DigestsEqual(DigestBytes(HashDeviceSecret(existing.Bytes(0, 1), upload.deviceSecret)), existing.Bytes(0, 2)))
        outcome = UploadOutcome::NameTaken;
      else
        outcome = upload.score >= existing.Int(0, 0) ? UploadOutcome::Kept : UploadOutcome::Improved;
      return;
    }
    PgResult lookAlike = db.Run("SELECT 1 FROM entries WHERE board_id = $1 AND skeleton = $2",
                                {PgParam::Int(boardId), PgParam::Text(skeleton)});
    if (lookAlike.rows() > 0) outcome = UploadOutcome::NameTaken;
  });
  return outcome;
}

// Fetches one ranked entry with its recording. A rank past the end still returns the board's
// version, with found left unset.
EntryRun PostgresLeaderboardStore::ReadRun(std::string_view publicKey, int rank) {
  EntryRun run;
  if (rank < 1) return run;
  pool_.Transaction([&](PostgresConnection& db) {
    // Has to come before the first query of the transaction. Both queries then see one snapshot,
    // so the version matches the entry.
    db.Exec("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY");
    run = {};
    PgResult board = db.Run("SELECT id, version FROM boards WHERE public_key = $1", {PgParam::Text(publicKey)});
    if (board.rows() == 0) return;
    const std::int64_t boardId = board.Int(0, 0);
    run.version = board.Int(0, 1);
    // Rank 3 becomes OFFSET 2. The inner query picks the entry before the join, and an entry
    // without a stored recording comes back with empty bytes.
    PgResult entry = db.Run(
        "SELECT e.name, e.score, COALESCE(r.recording, ''::bytea), COALESCE(r.ghost, ''::bytea) FROM"
        " (SELECT name, score FROM entries WHERE board_id = $1 ORDER BY score, date_ms, name LIMIT 1 OFFSET $2) e"
        " LEFT JOIN entry_recordings r ON r.board_id = $1 AND r.name = e.name",
        {PgParam::Int(boardId), PgParam::Int(rank - 1)});
    if (entry.rows() == 0) return;
    run.found = true;
    run.name = entry.Text(0, 0);
    run.score = entry.Int(0, 1);
    run.recording = entry.Bytes(0, 2);
    run.ghost = entry.Bytes(0, 3);
  });
  return run;
}

// Answers from memory without a query, so it can be called often; a change made by another server
// shows up once its notification arrives. An unknown board gives 0.
std::int64_t PostgresLeaderboardStore::BoardVersion(std::string_view publicKey) {
  std::shared_lock lock(versionsMutex_);
  const auto found = versions_.find(std::string(publicKey));
  return found == versions_.end() ? 0 : found->second;
}

BoardSnapshot PostgresLeaderboardStore::ReadBoard(std::string_view publicKey) {
  BoardSnapshot snapshot;
  pool_.Transaction([&](PostgresConnection& db) {
    // One snapshot for the version and the rows.
    db.Exec("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY");
    snapshot = {};
    PgResult board = db.Run("SELECT id, version FROM boards WHERE public_key = $1",
                            {PgParam::Text(publicKey)});
    if (board.rows() == 0) return;
    snapshot.version = board.Int(0, 1);
    PgResult rows = db.Run(
        "SELECT name, score, date_ms FROM entries WHERE board_id = $1 ORDER BY score, date_ms, name",
        {PgParam::Int(board.Int(0, 0))});
    snapshot.entries.reserve(static_cast<std::size_t>(rows.rows()));
    for (int row = 0; row < rows.rows(); ++row) {
      // Ranks are positions, so two entries with equal scores still get different ranks, the
      // earlier date first and then the name.
      snapshot.entries.push_back({rows.Text(row, 0), rows.Int(row, 1), rows.Int(row, 2), row + 1});
    }
  });
  return snapshot;
}

// The first count entries and, if name is on the board but below them, its entry as an extra last
// one. With count 3 and the name in place 42, the ranks are 1, 2, 3, 42.
BoardSnapshot PostgresLeaderboardStore::ReadTop(std::string_view publicKey, std::size_t count,
                                                std::string_view name) {
  BoardSnapshot snapshot;
  pool_.Transaction([&](PostgresConnection& db) {
    db.Exec("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY");
    snapshot = {};
    PgResult board = db.Run("SELECT id, version FROM boards WHERE public_key = $1",
                            {PgParam::Text(publicKey)});
    if (board.rows() == 0) return;
    snapshot.version = board.Int(0, 1);
    const std::int64_t boardId = board.Int(0, 0);
    PgResult rows = db.Run(
        "SELECT name, score, date_ms FROM entries WHERE board_id = $1"
        " ORDER BY score, date_ms, name LIMIT $2",
        {PgParam::Int(boardId), PgParam::Int(static_cast<std::int64_t>(count))});
    bool nameListed = false;
    for (int row = 0; row < rows.rows(); ++row) {
      snapshot.entries.push_back({rows.Text(row, 0), rows.Int(row, 1), rows.Int(row, 2), row + 1});
      nameListed = nameListed || snapshot.entries.back().name == name;
    }
    if (name.empty() || nameListed) return;
    PgResult own = db.Run("SELECT score, date_ms FROM entries WHERE board_id = $1 AND name = $2",
                          {PgParam::Int(boardId), PgParam::Text(name)});
    if (own.rows() == 0) return;
    StoredEntry entry{std::string(name), own.Int(0, 0), own.Int(0, 1), 0};
    // The rank order is the index's order, so the entries above this one are a range of it.
    PgResult above = db.Run(
        "SELECT COUNT(*) FROM entries WHERE board_id = $1 AND (score, date_ms, name) < ($2, $3, $4)",
        {PgParam::Int(boardId), PgParam::Int(entry.score), PgParam::Int(entry.dateMs),
         PgParam::Text(name)});
    // The row comparison counts the entries that sort strictly before this one: 41 above give rank
    // 42. It has to use the same columns as the ORDER BY, or the rank would disagree with the
    // list.
    entry.rank = static_cast<int>(above.Int(0, 0)) + 1;
    snapshot.entries.push_back(std::move(entry));
  });
  return snapshot;
}

// Deletes on the calling thread, not through the writer. The recording goes with the entry by
// cascade, but rows in runs stay, so a repeat of a stored run is answered from there and does not
// bring the name back.
bool PostgresLeaderboardStore::RemoveName(std::string_view publicKey, std::string_view name) {
  std::int64_t changedVersion = 0;
  pool_.Transaction([&](PostgresConnection& db) {
    changedVersion = 0;
    const std::int64_t boardId = FindBoard(db, publicKey);
    if (boardId == 0) return;
    PgResult removed = db.Run("DELETE FROM entries WHERE board_id = $1 AND name = $2 RETURNING 1",
                              {PgParam::Int(boardId), PgParam::Text(name)});
    // The entry is locked before the board's row, the same order as in CommitGroup, so the two
    // wait for each other without deadlock.
    if (removed.rows() > 0) changedVersion = BumpVersion(db, boardId, publicKey);
  });
  if (changedVersion != 0) PublishVersion(publicKey, changedVersion);
  return changedVersion != 0;
}

// Newest names first by when they were created, not when last improved; names created in the same
// millisecond follow in byte order.
std::vector<NameRecord> PostgresLeaderboardStore::RecentNames(std::string_view publicKey,
                                                              std::size_t count) {
  std::vector<NameRecord> names;
  pool_.Transaction([&](PostgresConnection& db) {
    names.clear();
    PgResult rows = db.Run(
        "SELECT e.name, e.score, e.created_ms, e.date_ms FROM entries e JOIN boards b ON b.id = e.board_id"
        " WHERE b.public_key = $1 ORDER BY e.created_ms DESC, e.name LIMIT $2",
        {PgParam::Text(publicKey), PgParam::Int(static_cast<std::int64_t>(count))});
    for (int row = 0; row < rows.rows(); ++row) {
      names.push_back({rows.Text(row, 0), rows.Int(row, 1), rows.Int(row, 2), rows.Int(row, 3)});
    }
  });
  return names;
}

// Writes no file. It always throws, and the message gives the pg_dump command to use, with the
// password masked in the URL.
void PostgresLeaderboardStore::Backup(const std::string& file) {
  throw PostgresError("a PostgreSQL database is backed up with its own tool, consistent while it "
                      "serves: pg_dump --format=custom --file=" + file + " '" +
                      RedactedUrl(pool_.url()) + "' (restore with pg_restore)");
}

}  // namespace skyserver
