#include "server/LeaderboardStore.h"

#include "server/SecretHash.h"

namespace skyserver {
namespace {

constexpr std::size_t kSaltBytes = 16;

std::string DigestBytes(const Sha256Digest& digest) {
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

void BumpVersion(SqliteConnection& db, std::int64_t boardId) {
  auto bump = db.Query("UPDATE boards SET version = version + 1 WHERE id = ?1");
  bump.Bind(1, boardId);
  bump.Step();
}

}  // namespace

const char* ToString(UploadOutcome outcome) {
  switch (outcome) {
    case UploadOutcome::Created: return "created";
    case UploadOutcome::Improved: return "improved";
    case UploadOutcome::Kept: return "kept";
    case UploadOutcome::NameTaken: return "name_taken";
  }
  return "unknown";
}

LeaderboardStore::LeaderboardStore(Database& database) : database_(database) {
  database_.Write([](SqliteConnection& db) {
    db.Exec(
        "CREATE TABLE IF NOT EXISTS boards ("
        "  id INTEGER PRIMARY KEY,"
        "  public_key TEXT NOT NULL UNIQUE,"
        "  version INTEGER NOT NULL)");
    // Names compare byte for byte (BINARY collation): "Ana" and "ana" are two players.
    db.Exec(
        "CREATE TABLE IF NOT EXISTS entries ("
        "  board_id INTEGER NOT NULL REFERENCES boards(id),"
        "  name TEXT NOT NULL,"
        "  score INTEGER NOT NULL,"
        "  date_ms INTEGER NOT NULL,"
        "  owner_salt BLOB NOT NULL,"
        "  owner_hash BLOB NOT NULL,"
        "  PRIMARY KEY (board_id, name)) WITHOUT ROWID");
    db.Exec(
        "CREATE INDEX IF NOT EXISTS entries_by_rank ON entries (board_id, score, date_ms, name)");
  });
}

UploadResult LeaderboardStore::Upload(std::string_view publicKey, std::string_view name,
                                      std::int64_t score, std::string_view deviceSecret,
                                      std::int64_t nowMs) {
  UploadResult result;
  database_.Write([&](SqliteConnection& db) {
    std::int64_t boardId = 0;
    bool boardExists = false;
    {
      auto board = db.Query("SELECT id FROM boards WHERE public_key = ?1");
      board.BindText(1, publicKey);
      if (board.Step()) boardId = board.Int(0), boardExists = true;
    }
    if (boardExists) {
      auto existing = db.Query(
          "SELECT score, owner_salt, owner_hash FROM entries WHERE board_id = ?1 AND name = ?2");
      existing.Bind(1, boardId).BindText(2, name);
      if (existing.Step()) {
        const std::int64_t storedScore = existing.Int(0);
        const std::string salt = existing.Blob(1);
        const std::string ownerHash = existing.Blob(2);
        if (!DigestsEqual(DigestBytes(HashDeviceSecret(salt, deviceSecret)), ownerHash)) {
          result.outcome = UploadOutcome::NameTaken;
          return;
        }
        if (score >= storedScore) {
          result = {UploadOutcome::Kept, storedScore};
          return;
        }
        auto update = db.Query(
            "UPDATE entries SET score = ?3, date_ms = ?4 WHERE board_id = ?1 AND name = ?2");
        update.Bind(1, boardId).BindText(2, name).Bind(3, score).Bind(4, nowMs);
        update.Step();
        result = {UploadOutcome::Improved, score};
        BumpVersion(db, boardId);
        return;
      }
    } else {
      auto create = db.Query("INSERT INTO boards (public_key, version) VALUES (?1, 0) RETURNING id");
      create.BindText(1, publicKey);
      if (!create.Step()) throw SqliteError("board insert returned no id");
      boardId = create.Int(0);
    }
    // A name seen for the first time on this board: it now belongs to this device.
    const std::string salt = RandomBytes(kSaltBytes);
    auto insert = db.Query(
        "INSERT INTO entries (board_id, name, score, date_ms, owner_salt, owner_hash)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    insert.Bind(1, boardId).BindText(2, name).Bind(3, score).Bind(4, nowMs);
    insert.BindBlob(5, salt).BindBlob(6, DigestBytes(HashDeviceSecret(salt, deviceSecret)));
    insert.Step();
    result = {UploadOutcome::Created, score};
    BumpVersion(db, boardId);
  });
  return result;
}

std::int64_t LeaderboardStore::BoardVersion(std::string_view publicKey) {
  std::int64_t version = 0;
  database_.Read([&](SqliteConnection& db) {
    auto board = db.Query("SELECT version FROM boards WHERE public_key = ?1");
    board.BindText(1, publicKey);
    if (board.Step()) version = board.Int(0);
  });
  return version;
}

BoardSnapshot LeaderboardStore::ReadBoard(std::string_view publicKey) {
  BoardSnapshot snapshot;
  database_.Read([&](SqliteConnection& db) {
    std::int64_t boardId = 0;
    {
      auto board = db.Query("SELECT id, version FROM boards WHERE public_key = ?1");
      board.BindText(1, publicKey);
      if (!board.Step()) return;
      boardId = board.Int(0);
      snapshot.version = board.Int(1);
    }
    auto rows = db.Query(
        "SELECT name, score, date_ms FROM entries WHERE board_id = ?1"
        " ORDER BY score, date_ms, name");
    rows.Bind(1, boardId);
    while (rows.Step()) {
      const int rank = static_cast<int>(snapshot.entries.size()) + 1;
      snapshot.entries.push_back({rows.Text(0), rows.Int(1), rows.Int(2), rank});
    }
  });
  return snapshot;
}

}  // namespace skyserver
