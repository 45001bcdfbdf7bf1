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

}  // namespace skyserver
