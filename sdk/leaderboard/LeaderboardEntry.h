#pragma once
// One entry of an online leaderboard as the client delivers it.
#include <cstdint>
#include <string>

namespace sky::sdk {

struct LeaderboardEntry {
  std::string username;  ///< the name the entry was uploaded under
  int score = 0;         ///< the run time in whole seconds; lower is better
  std::int64_t date = 0; ///< s since 1970 (UTC) of the upload; 0 = unknown
  std::string extra;     ///< free text sent with the upload
  int rank = 0;          ///< the service's rank, from 1; 0 = not given
  std::string userGuid;  ///< the service's identifier of the uploader; empty = not given
  bool operator==(const LeaderboardEntry&) const = default;
};

}  // namespace sky::sdk
