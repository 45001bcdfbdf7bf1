#pragma once
// Reads skyhop-server's answers strictly: anything that is not exactly the shape the server
// sends, or holds a value the server never stores, is refused with a reason (no partial board).
#include <string>
#include <vector>

#include "sdk/leaderboard/LeaderboardEntry.h"

namespace sky::sdk {

class LeaderboardAnswer {
 public:
  // The server's own limits: a board entry outside them did not come from it.
  static constexpr int kMaxScore = 2'000'000'000;

  /// A fetch's body: [{"name": string, "score": integer, "date": "YYYY-MM-DDTHH:MM:SSZ",
  /// "rank": integer from 1}, ...]; date and rank may be absent, other members are ignored.
  static bool ParseBoard(const std::string& body, std::vector<LeaderboardEntry>& out, std::string& error);
  /// An upload's 200 body: {"name": the name sent, "score": the best stored score (at most the
  /// score sent), "outcome": "created" | "improved" | "kept"}.
  static bool CheckUpload(const std::string& body, const std::string& name, int score, std::string& error);

  /// A name the server may hold: one the name rule takes, or one padded with spaces that it
  /// stored before the rule refused them.
  static bool IsValidName(const std::string& name);
  /// 64 lower-case hexadecimal digits.
  static bool IsPublicKey(const std::string& key);
};

}  // namespace sky::sdk
