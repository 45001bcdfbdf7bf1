#pragma once
// Verified records: an uploaded score is taken only when its recording, re-run headless by the
// simulator on the board's course, finishes with exactly that score.
//
// Each re-run is a skyhop-sim child process ("--replay FILE --verify-score N --ghost-out FILE"):
// the simulation keeps process-wide state (the type registry, the random source, the trace), so
// runs cannot share a process, and a child is what an operating-system CPU-time limit
// (RLIMIT_CPU) and a kill at a wall-clock deadline can bound without touching the server. At most
// `workers` children run at once, each watched by one of the verifier's own threads (never an
// HTTP thread); at most `maxWaiting` more uploads wait for a slot, later ones are told the
// service is busy. A recording is read and its header checked in this process first, so a
// damaged one or one of another build or course costs no child at all.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace skyserver {

struct VerifierSettings {
  std::string simulator;           ///< path of the skyhop-sim binary
  std::string scratchFolder;       ///< where recordings are written for the children (private to the server)
  int workers = 2;                 ///< re-runs at the same time (about one per core)
  int cpuSecondsPerRun = 5;        ///< RLIMIT_CPU of a re-run; the bot's 112 s course run takes about 0.2 s
  int wallSecondsPerRun = 20;      ///< killed after this, whatever it was waiting for
  int maxWaiting = 256;            ///< uploads queued for a slot before "busy"
  /// Added to a re-run's scheduling niceness: re-runs are background work, so on a busy core the
  /// server's own threads (which answer every request) come first. 0 runs them as the server.
  int niceness = 10;
  std::size_t maxRecordingBytes = 4u << 20;  ///< a 3-minute run is about 100 KB
};

/// Why a recording was refused; each has a fixed code and a message that starts with its phrase.
enum class Refusal {
  None,
  NoRecording,       ///< "no recording"
  DoesNotFinish,     ///< "does not finish" (also: past the CPU or wall-clock limit)
  DifferentTime,     ///< "different time"
  DifferentPlayer,   ///< "different player": the run uploads under another name
  UnknownBuild,      ///< "unknown build"
  UnknownScene,      ///< "unknown scene"
  DamagedRecording,  ///< "damaged recording"
};
/// "no_recording", "does_not_finish", ...: the answer's "reason" member.
const char* RefusalCode(Refusal refusal);

struct Verdict {
  enum class Outcome {
    Accepted,     ///< the re-run finished with exactly the score
    Refused,      ///< 422: `refusal` and `reason` say why
    Unavailable,  ///< 503: busy, or the re-run could not be started (not the player's fault)
  };
  Outcome outcome = Outcome::Unavailable;
  Refusal refusal = Refusal::None;
  std::string reason;  ///< the message for the client (empty when accepted)
  std::string ghost;   ///< accepted: the re-run's ghost track (GhostTrack's file), empty when the course has none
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
  using Done = std::function<void(Verdict)>;

  /// Starts the worker threads. Throws std::runtime_error when the simulator or the scratch
  /// folder is not usable.
  explicit ReplayVerifier(VerifierSettings settings);
  /// Shutdown.
  ~ReplayVerifier();
  ReplayVerifier(const ReplayVerifier&) = delete;
  ReplayVerifier& operator=(const ReplayVerifier&) = delete;

  /// Checks the recording and queues its re-run on `scene` against `score`. `done` is called
  /// exactly once: at once on this thread when the recording is refused before a re-run or the
  /// queue is full, otherwise on a verifier thread when the re-run has ended. Thread-safe.
  /// `name`, when not empty, is the name the re-run must upload under.
  /// Returns the upload's place in the queue for SecondsUntilVerdict, or 0 when `done` was
  /// called at once.
  std::uint64_t Submit(const std::string& scene, std::string recording, int score, Done done, std::string name = {});
  /// Stops the re-runs going on (their children are killed) and answers them and every upload
  /// still waiting Unavailable; later uploads are answered so at once. Returns once no verifier
  /// thread runs any more. Idempotent.
  void Shutdown();
  /// Submit, waiting for the verdict.
  Verdict Verify(const std::string& scene, const std::string& recording, int score, const std::string& name = {});

  /// Re-runs going on now, and uploads waiting for one.
  int running();
  int waiting();
  /// Seconds until the re-run of the upload Submit placed at `place` has ended, from the re-runs
  /// ahead of it and the measured wall time of the recent ones; at least 1. What a client told
  /// to ask again later waits.
  int SecondsUntilVerdict(std::uint64_t place);

  /// Why the recording cannot be re-run on `scene` before any child is started (damaged,
  /// another build, another course), or Refusal::None. Empty recording: NoRecording.
  Verdict Precheck(const std::string& scene, const std::string& recording);

 private:
  struct Job {
    std::string scene;
    std::string recording;
    int score = 0;
    Done done;
    std::string name;
  };

  void WorkerLoop();
  Verdict Run(const Job& job);
  /// SceneFileHash of the scene file, read once; empty when it cannot be read.
  std::string SceneHash(const std::string& scene);

  VerifierSettings settings_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  int running_ = 0;
  std::uint64_t queued_ = 0;   ///< uploads ever queued: the last one's place
  std::uint64_t started_ = 0;  ///< re-runs ever started: places up to this one have left the queue
  bool stopping_ = false;
  std::atomic<bool> halting_{false};  ///< read by the threads watching children
  std::vector<std::thread> threads_;
  /// Wall time of a re-run, averaged over the recent ones (the bot's course run to start with).
  double secondsPerRun_ = 0.3;
  std::mutex hashMutex_;
  std::map<std::string, std::string> sceneHashes_;
};

}  // namespace skyserver
