// libFuzzer target over what a leaderboard server (or a board file) may answer: a fetch's body,
// an upload's answer (also a 202 and its Retry-After), a top entry's ghost (read on as the ghost runner reads it) and the
// simulator's board file. Anything that is not exactly the shape the
// server sends is refused whole with a reason; what is accepted holds only values the server
// stores.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/GhostTrack.h"
#include "sdk/leaderboard/FileLeaderboardBackend.h"
#include "sdk/leaderboard/LeaderboardAnswer.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using sky::sdk::LeaderboardAnswer;
  const std::string body(reinterpret_cast<const char*>(data), size);

  std::vector<sky::sdk::LeaderboardEntry> entries;
  std::string error;
  if (LeaderboardAnswer::ParseBoard(body, entries, error)) {
    for (const auto& e : entries) {
      Require(LeaderboardAnswer::IsValidName(e.username));
      Require(e.score >= 0 && e.score <= LeaderboardAnswer::kMaxScore);
      Require(e.rank >= 0);
    }
  } else {
    Require(!error.empty() && entries.empty());
  }

  error.clear();
  constexpr int kSentScore = 125;
  if (!LeaderboardAnswer::CheckUpload(body, "ann", kSentScore, error)) Require(!error.empty());

  // A 202, with the body's first line as its Retry-After: asked again within the bounds, or failed.
  const std::string retryAfter = body.substr(0, body.find('\n'));
  if (const auto verifying = LeaderboardAnswer::VerifyingAnswer(202, body, &retryAfter)) {
    Require(!verifying->ok && verifying->transient);
    if (verifying->verifying)
      Require(verifying->retryAfterSeconds >= 1 && verifying->retryAfterSeconds <= LeaderboardAnswer::kMaxVerifyingWaitSeconds);
  } else {
    Require(false);
  }

  nlohmann::json ghost;
  error.clear();
  if (LeaderboardAnswer::ParseGhost(body, ghost, error)) {
    sky::GhostTrack track;
    std::string why;
    if (!sky::GhostTrack::FromJson(ghost, track, why)) Require(!why.empty() && track.empty());
  } else {
    Require(!error.empty() && ghost.is_null());
  }

  std::vector<sky::sdk::LeaderboardEntry> fileEntries;
  error.clear();
  if (!sky::sdk::FileLeaderboardBackend::Parse(body, "board.json", fileEntries, error))
    Require(error.rfind("board.json", 0) == 0 && fileEntries.empty());
  return 0;
}
