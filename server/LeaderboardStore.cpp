/*
 * Turns an upload's outcome into text and back, and tells which outcomes are kept as the result of
 * a run.
 */
#include "server/LeaderboardStore.h"

namespace skyserver {

const char* ToString(UploadOutcome outcome) {
  switch (outcome) {
    case UploadOutcome::Created: return "created";
    case UploadOutcome::Improved: return "improved";
    case UploadOutcome::Kept: return "kept";
    case UploadOutcome::NameTaken: return "name_taken";
    case UploadOutcome::TooManyNewNames: return "too_many_new_names";
  }
  return "unknown";
}

UploadOutcome OutcomeFromString(std::string_view text) {
  if (text == "created") return UploadOutcome::Created;
  if (text == "improved") return UploadOutcome::Improved;
  // Only the outcomes IsStoredOutcome accepts survive the round trip: "name_taken" and unknown
  // text read back as Kept too.
  return UploadOutcome::Kept;
}

bool IsStoredOutcome(UploadOutcome outcome) {
  return outcome == UploadOutcome::Created || outcome == UploadOutcome::Improved || outcome == UploadOutcome::Kept;
}

}  // namespace skyserver
