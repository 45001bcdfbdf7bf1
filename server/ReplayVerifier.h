#pragma once
// Verified records: an uploaded score is taken only when its recording, re-run headless by the
// simulator on the board's course, finishes with exactly that score.
//
// Each re-run is a skyhop-sim child process ("--replay FILE --verify-score N"): the simulation
// keeps process-wide state (the type registry, the random source, the trace), so runs cannot
// share a process, and a child is what an operating-system CPU-time limit (RLIMIT_CPU) and a
// kill at a wall-clock deadline can bound without touching the server. At most `workers`
// children run at once; at most `maxWaiting` more uploads wait for a slot, later ones are told
// the service is busy.
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace server {

struct VerifierSettings {
  std::string simulator;           ///< path of the skyhop-sim binary
  std::string scratchFolder;       ///< where recordings are written for the children (private to the server)
  int workers = 2;                 ///< re-runs at the same time (about one per core)
  int cpuSecondsPerRun = 5;        ///< RLIMIT_CPU of a re-run; a 3-minute run takes about 0.3 s
  int wallSecondsPerRun = 20;      ///< killed after this, whatever it was waiting for
  int maxWaiting = 256;            ///< uploads queued for a slot before "busy"
  std::size_t maxRecordingBytes = 4u << 20;
};

struct Verdict {
  enum class Outcome {
    Accepted,     ///< the re-run finished with exactly the score
    Refused,      ///< 422: the reason says why (does not finish, different time, unknown build or scene, damaged)
    Unavailable,  ///< 503: busy, or the re-run could not be started (not the player's fault)
  };
  Outcome outcome = Outcome::Unavailable;
  std::string reason;
};

/// Which boards verify, and on which course scene; boards not listed take scores unverified.
/// Operators set it per board ("--verify-board KEY=SCENE").
struct VerificationPolicy {
  std::map<std::string, std::string> sceneByBoard;
  /// The scene of a verified board, or null when the board takes scores unverified.
  const std::string* SceneOf(const std::string& publicKey) const;
  /// Adds "KEY=SCENE"; false with the reason.
  bool Add(const std::string& keyEqualsScene, std::string& error);
};

class ReplayVerifier {
 public:
  explicit ReplayVerifier(VerifierSettings settings);
  /// Re-runs the recording on `scene` and compares its score with `score`. Blocks the calling
  /// thread until a slot is free and the re-run has ended. Thread-safe.
  Verdict Verify(const std::string& scene, const std::string& recording, int score);
  /// Re-runs going on now.
  int running() {
    std::lock_guard lock(mutex_);
    return running_;
  }

 private:
  Verdict Run(const std::string& scene, const std::string& recording, int score);

  VerifierSettings settings_;
  std::mutex mutex_;
  std::condition_variable slotFree_;
  int running_ = 0;
  int waiting_ = 0;
};

}  // namespace server
