#pragma once
// Reads skyhop-server's answers strictly: anything that is not exactly the shape the server
// sends, or holds a value the server never stores, is refused with a reason (no partial board).
#include <optional>
#include <string>
#include <vector>

#include "sdk/leaderboard/LeaderboardBackend.h"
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

  /// The failed result of an upload the server would not take (its key, name or score), or
  /// nothing when it may be sent. A name the rule refuses is a name refusal, as the server's own.
  static std::optional<LeaderboardUploadResult> RefuseUploadRequest(const LeaderboardUpload& upload);
  /// The failed result of an upload the server answered with this status (not 200) and body:
  /// 409 refuses the name as another device's, 400 about the "name" field by the rule; any other
  /// is transient when IsTransientStatus says so.
  static LeaderboardUploadResult RefusedUploadAnswer(int status, const std::string& body);

  /// The result of a 202 (the board is re-running the upload's recording; ask again after
  /// Retry-After), or nothing for any other status. A 202 of another shape is a transient failure.
  static std::optional<LeaderboardUploadResult> VerifyingAnswer(int status, const std::string& body,
                                                                const std::string* retryAfter);
  /// The longest a client waits before asking again for a verdict, whatever Retry-After says.
  static constexpr int kMaxVerifyingWaitSeconds = 60;

  /// "": every entry; else "?top=N[&around=NAME]" (the name percent-encoded) for the rows a
  /// board of `top` shows. Asked for more rows than the server cuts, the whole board.
  static std::string BoardQueryString(const LeaderboardQuery& query);
  static constexpr int kMaxTop = 100;  ///< the most entries the server cuts a board to

  /// A ghost's 200 body: a JSON object {"ghost": format, "samples": [...], ...}, the pose track
  /// as the server made it (the samples themselves are the game's to read).
  static bool ParseGhost(const std::string& body, nlohmann::json& out, std::string& error);
  /// The ghost of the entry at `rank` (1 and up) under a board's entries URL.
  static std::string GhostPath(int rank) { return "/" + std::to_string(rank) + "/ghost"; }
  /// Fails a ghost request the way a back end reports it: a 404 (the entry has no ghost, or
  /// there is no such rank) is an ordinary answer and leaves no warning.
  static LeaderboardGhostResult GhostFailed(const std::string& reason, bool quiet = false);

  /// A name the server may hold: one the name rule takes, or one padded with spaces that it
  /// stored before the rule refused them.
  static bool IsValidName(const std::string& name);
  /// 64 lower-case hexadecimal digits.
  static bool IsPublicKey(const std::string& key);

  /// "HTTP 409 (the name belongs to another device)": a status and what it means for this API.
  static std::string DescribeStatus(int status);
  /// DescribeStatus, and for 422 (a recording the server's re-run refused) the server's reason:
  /// "HTTP 422 (...): different time: the re-run finishes with 107 s, the upload says 106 s".
  static std::string DescribeRefusal(int status, const std::string& body);
  /// The upload's request body: {"name", "score", "device"}, and "run" and "recording" when it has them.
  static std::string UploadBody(const LeaderboardUpload& upload, const std::string& deviceSecret);
  /// A status that says the server could not take the upload now, not that it never will.
  static bool IsTransientStatus(int status) { return status == 408 || status == 429 || status >= 500; }
  /// An ETag worth sending back: printable ASCII, at most kMaxEtagLength characters.
  static bool IsKeepableEtag(const std::string& etag);
  static constexpr size_t kMaxEtagLength = 256;

  /// A failed request's result: the reason, and the one log line for it (no secrets).
  template <class Result>
  static Result Failed(const char* op, const std::string& reason) {
    Result result;
    result.error = reason;
    result.warning = std::string("Leaderboard: ") + op + " failed: " + reason;
    return result;
  }
};

}  // namespace sky::sdk
