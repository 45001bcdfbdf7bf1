/*
 * Checks an uploaded recording in process, then re-runs it in a child simulator and turns the
 * child's exit code and last output line into a Verdict. Submit runs Precheck and queues a job;
 * WorkerLoop takes it, calls Run and hands the verdict to the job's callback. mutex_ guards the
 * queue, the counters and the averaged run time, while the scene hashes have a lock of their own.
 * Shutdown takes the waiting jobs off the queue, joins the workers and only then answers those
 * jobs.
 */
#include "server/ReplayVerifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "engine/replay/Recording.h"
#include "engine/scene/SceneLoader.h"

namespace skyserver {

namespace {

// skyhop-sim's exit codes (apps/skyhop-sim/Replay.h).
constexpr int kExitBadRecording = 2;
constexpr int kExitNotVerified = 3;
constexpr std::size_t kMaxChildOutput = 64u << 10;
/// A ghost samples every frame: a 3-minute run is about 1 MB.
constexpr std::size_t kMaxGhostBytes = 32u << 20;

/// A file the child reads, removed when the run is over.
class ScratchFile {
 public:
  ScratchFile(const std::string& folder, const std::string& data) {
    // mkstemp replaces the X's in place, so afterwards this string holds the real path.
    std::string pattern = folder + "/upload-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return;
    std::size_t written = 0;
    while (written < data.size()) {
      const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Set even after a short write, so the destructor still removes the partial file; when mkstemp
    // failed it stays empty and nothing is unlinked.
    path_ = pattern;
    ok_ = written == data.size();
  }
  ~ScratchFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool ok_ = false;
};

/// The child's last line without the tool's prefix and with the scratch path named plainly.
std::string LastLine(std::string output, const std::string& scratchPath) {
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  if (const std::size_t nl = output.rfind('\n'); nl != std::string::npos) output = output.substr(nl + 1);
  // The longer prefix has to come first: the shorter one also matches such a line and would leave
  // "not verified: " in front, which RefusalOf's StartsWith tests would then miss.
  for (const char* prefix : {"skyhop-sim: not verified: ", "skyhop-sim: "})
    if (output.rfind(prefix, 0) == 0) output = output.substr(std::strlen(prefix));
  // The path must not be empty, as an empty string is found every time and the loop would not end.
  // Run gets here only after ok() held for the file.
  for (std::size_t at; (at = output.find(scratchPath)) != std::string::npos;) output.replace(at, scratchPath.size(), "the recording");
  return output.empty() ? "the re-run gave no reason" : output;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

Verdict Refused(Refusal refusal, const std::string& detail) {
  static const std::map<Refusal, const char*> kPhrase = {
      {Refusal::NoRecording, "no recording"},         {Refusal::DoesNotFinish, "does not finish"},
      {Refusal::DifferentTime, "different time"},     {Refusal::UnknownBuild, "unknown build"},
      {Refusal::DifferentPlayer, "different player"},
      {Refusal::UnknownScene, "unknown scene"},       {Refusal::DamagedRecording, "damaged recording"}};
  // at() throws for a refusal without a phrase, as Refusal::None is, so a new enumerator needs an
  // entry in the table too.
  const std::string phrase = kPhrase.at(refusal);
  // The simulator's own verdicts already start with the phrase.
  std::string reason = StartsWith(detail, phrase.c_str()) ? detail : phrase + ": " + detail;
  return {Verdict::Outcome::Refused, refusal, std::move(reason), ""};
}

Verdict Unavailable(std::string reason) { return {Verdict::Outcome::Unavailable, Refusal::None, std::move(reason), ""}; }

/// The verdict of a child that refused the recording (exit 2) or the run (exit 3).
Verdict RefusalOf(int code, const std::string& line) {
  // The simulator reports only the exit code and a line of text, so the exact reason hangs on that
  // line's wording. A line that matches no known phrase counts as DoesNotFinish for exit 3 and as
  // DamagedRecording for exit 2.
  if (code == kExitNotVerified)
    return Refused(StartsWith(line, "different time")     ? Refusal::DifferentTime
                   : StartsWith(line, "different player") ? Refusal::DifferentPlayer
                                                          : Refusal::DoesNotFinish,
                   line);
  if (line.find("the recording is of build") != std::string::npos) return Refused(Refusal::UnknownBuild, line);
  if (line.find("the recording is of another scene") != std::string::npos) return Refused(Refusal::UnknownScene, line);
  return Refused(Refusal::DamagedRecording, line);
}

// Returns an empty string for a file that is missing or larger than maxBytes, never a cut-off one.
// Reading stops at most one chunk past the limit.
std::string ReadSmallFile(const std::string& path, std::size_t maxBytes) {
  std::ifstream in(path, std::ios::binary);
  std::string data;
  char chunk[65536];
  while (in && data.size() <= maxBytes) {
    in.read(chunk, sizeof chunk);
    // The last read usually hits the end of the file and fails the stream, but gcount still tells
    // how many bytes it delivered.
    data.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  return data.size() > maxBytes ? std::string() : data;
}

}  // namespace

const char* RefusalCode(Refusal refusal) {
  switch (refusal) {
    case Refusal::None: return "";
    case Refusal::NoRecording: return "no_recording";
    case Refusal::DoesNotFinish: return "does_not_finish";
    case Refusal::DifferentTime: return "different_time";
    case Refusal::DifferentPlayer: return "different_player";
    case Refusal::UnknownBuild: return "unknown_build";
    case Refusal::UnknownScene: return "unknown_scene";
    case Refusal::DamagedRecording: return "damaged_recording";
  }
  return "";
}

// The pointer leads into the map, so it holds only while that board's entry stays there.
const std::string* VerificationPolicy::SceneOf(const std::string& publicKey) const {
  const auto it = sceneByBoard.find(publicKey);
  return it == sceneByBoard.end() ? nullptr : &it->second;
}

bool VerificationPolicy::Add(const std::string& keyEqualsScene, std::string& error) {
  // Splits at the first '=', so a scene path may contain one but a key may not: "k=a=b" maps k to
  // "a=b". Adding a key again replaces its scene.
  const std::size_t eq = keyEqualsScene.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == keyEqualsScene.size()) {
    error = "expected KEY=SCENE, got \"" + keyEqualsScene + "\"";
    return false;
  }
  sceneByBoard[keyEqualsScene.substr(0, eq)] = keyEqualsScene.substr(eq + 1);
  return true;
}

// Both checks come before the first thread starts, so a throw here leaves no thread to join.
// Creating files in a folder takes write and search permission, hence W_OK with X_OK.
ReplayVerifier::ReplayVerifier(VerifierSettings settings) : settings_(std::move(settings)) {
  if (::access(settings_.simulator.c_str(), X_OK) != 0)
    throw std::runtime_error("the simulator " + settings_.simulator + " that re-runs recordings cannot be run");
  if (::access(settings_.scratchFolder.c_str(), W_OK | X_OK) != 0)
    throw std::runtime_error("the folder " + settings_.scratchFolder + " for recordings being re-run cannot be written");
  for (int i = 0; i < std::max(1, settings_.workers); ++i) threads_.emplace_back([this] { WorkerLoop(); });
}

ReplayVerifier::~ReplayVerifier() { Shutdown(); }

// Must not be called on a verifier thread, for example from a callback running there, since a
// thread cannot join itself. A second call finds no threads and no jobs left.
void ReplayVerifier::Shutdown() {
  std::deque<Job> left;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Taken out under the lock but answered after the joins, so the callbacks run without mutex_
    // held.
    left.swap(queue_);
  }
  // Run watches its child without holding mutex_, so it needs this atomic flag beside stopping_.
  halting_ = true;
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  for (Job& job : left) job.done(Unavailable("the server is stopping: try again later"));
}

int ReplayVerifier::running() {
  std::lock_guard lock(mutex_);
  return running_;
}

int ReplayVerifier::waiting() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(queue_.size());
}

int ReplayVerifier::SecondsUntilVerdict(std::uint64_t place) {
  std::lock_guard lock(mutex_);
  const double workers = std::max(1, settings_.workers);
  // Running: about half done. Waiting: the rounds of `workers` re-runs ahead of it, then its own.
  double runs = 0.5;
  // With 2 workers, 10 runs started and place 13, two uploads are ahead: floor(2 / 2) + 1 + 0.5 =
  // 2.5 runs, or 5 s at 2 s per run.
  if (place > started_) runs += std::floor(static_cast<double>(place - started_ - 1) / workers) + 1.0;
  return std::max(1, static_cast<int>(std::ceil(runs * secondsPerRun_)));
}

std::string ReplayVerifier::SceneHash(const std::string& scene) {
  // Held during the file read as well, so simultaneous first uploads for a scene read it once. A
  // failed read is not cached, and the next upload tries again.
  std::lock_guard lock(hashMutex_);
  auto found = sceneHashes_.find(scene);
  if (found != sceneHashes_.end()) return found->second;
  std::string bytes, error;
  if (!sky::ReadFileCapped(scene, 64u << 20, bytes, error)) return "";
  return sceneHashes_[scene] = sky::SceneFileHash(bytes);
}

// Goes from cheap to costly: the size is checked before parsing, and the scene file is read only
// for a recording that parses. The build is compared before the scene, so a recording that differs
// in both is refused as UnknownBuild.
Verdict ReplayVerifier::Precheck(const std::string& scene, const std::string& recording) {
  if (recording.empty()) return Refused(Refusal::NoRecording, "this board takes only runs it can re-run, and the upload carries none");
  if (recording.size() > settings_.maxRecordingBytes)
    return Refused(Refusal::DamagedRecording, "the recording is larger than " + std::to_string(settings_.maxRecordingBytes) + " bytes");
  sky::Recording parsed;
  std::string error;
  if (!sky::ReadRecording(recording, parsed, error)) return Refused(Refusal::DamagedRecording, error);
  if (const std::string forged = sky::NotAPlayersInput(parsed); !forged.empty()) return Refused(Refusal::DamagedRecording, forged);
  const std::string sceneHash = SceneHash(scene);
  if (sceneHash.empty()) return Unavailable("the board's course cannot be read on the server");
  if (parsed.header.build != sky::SimulationBuildId())
    return Refused(Refusal::UnknownBuild, sky::RecordingMismatch(parsed.header, sky::SimulationBuildId(), sceneHash));
  if (parsed.header.sceneHash != sceneHash)
    return Refused(Refusal::UnknownScene, sky::RecordingMismatch(parsed.header, sky::SimulationBuildId(), sceneHash));
  return {Verdict::Outcome::Accepted, Refusal::None, "", ""};
}

std::uint64_t ReplayVerifier::Submit(const std::string& scene, std::string recording, int score, Done done, std::string name) {
  // Runs on the caller's thread and before mutex_ is taken, so parsing a large recording does not
  // hold up the workers.
  Verdict checked = Precheck(scene, recording);
  if (checked.outcome != Verdict::Outcome::Accepted) {
    done(std::move(checked));
    return 0;
  }
  std::uint64_t place = 0;
  {
    std::unique_lock lock(mutex_);
    const char* refused = nullptr;
    // A full queue alone does not refuse an upload; the workers must be taken as well. With
    // maxWaiting 0, 2 workers and 1 run going on, 0 >= 0 holds but 1 >= 2 does not, so the upload
    // is queued for the free worker.
    if (stopping_)
      refused = "the server is stopping: try again later";
    else if (static_cast<int>(queue_.size()) >= settings_.maxWaiting && running_ + static_cast<int>(queue_.size()) >= settings_.workers)
      refused = "busy verifying other uploads: try again later";
    if (refused) {
      // Released first, because the callback may call back into the verifier, which would lock
      // mutex_ again.
      lock.unlock();
      done(Unavailable(refused));
      return 0;
    }
    queue_.push_back({scene, std::move(recording), score, std::move(done), std::move(name)});
    // Counts from 1, which keeps 0 free to mean that the callback was already called.
    place = ++queued_;
  }
  wake_.notify_one();
  return place;
}

Verdict ReplayVerifier::Verify(const std::string& scene, const std::string& recording, int score, const std::string& name) {
  std::promise<Verdict> verdict;
  std::future<Verdict> answer = verdict.get_future();
  // Capturing the local promise by reference works because get() below keeps this frame alive
  // until the verdict is set.
  Submit(scene, recording, score, [&verdict](Verdict v) { verdict.set_value(std::move(v)); }, name);
  return answer.get();
}

void ReplayVerifier::WorkerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Tested before the queue is touched: once stopping, whatever still waits is Shutdown's to
    // answer.
    if (stopping_) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    // Raised under the same lock as the pop. Jobs leave in the order they came, so a place up to
    // started_ is known to have left the queue.
    ++started_;
    lock.unlock();
    const auto started = std::chrono::steady_clock::now();
    Verdict verdict = Run(job);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    lock.lock();
    // Recent runs count most: the cost follows the courses being played and the machine's load.
    constexpr double kWeightOfLatest = 0.2;
    // A run of 1.3 s moves an average of 0.3 s to 0.5 s.
    secondsPerRun_ += kWeightOfLatest * (seconds - secondsPerRun_);
    lock.unlock();
    job.done(std::move(verdict));
    lock.lock();
    // Lowered only after the callback has returned, so a slow callback still occupies its slot.
    --running_;
  }
}

Verdict ReplayVerifier::Run(const Job& job) {
  ScratchFile file(settings_.scratchFolder, job.recording);
  // Created empty to reserve a unique path for the child's ghost output; like the recording, it is
  // removed on every return.
  ScratchFile ghost(settings_.scratchFolder, "");
  if (!file.ok() || !ghost.ok()) return Unavailable("cannot store the recording for its re-run");

  std::vector<std::string> args = {settings_.simulator, "--scene", job.scene, "--replay", file.path(),
                                   "--verify-score", std::to_string(job.score), "--ghost-out", ghost.path()};
  if (!job.name.empty()) args.insert(args.end(), {"--verify-name", job.name});
  // Holds pointers into the strings of args, which must not change from here on. It is built
  // before the fork because allocating memory in the child is not async-signal-safe.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  // Close-on-exec keeps children started by other workers from inheriting this pipe's write end,
  // which would delay its end of file until they exit too. The dup2 copies in the child do not
  // carry the flag.
  if (::pipe2(out, O_CLOEXEC) != 0) return Unavailable("cannot start the re-run");
  const rlimit cpu{static_cast<rlim_t>(settings_.cpuSecondsPerRun), static_cast<rlim_t>(settings_.cpuSecondsPerRun)};
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec: the server has other threads.
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    ::setrlimit(RLIMIT_CPU, &cpu);
    if (settings_.niceness > 0) ::setpriority(PRIO_PROCESS, 0, settings_.niceness);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (pid < 0) {
    ::close(out[0]);
    return Unavailable("cannot start the re-run");
  }

  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings_.wallSecondsPerRun);
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    if (halting_) break;
    // Woken now and then to see whether the server is stopping.
    constexpr decltype(left) kHaltCheckMs = 100;
    pollfd ready{out[0], POLLIN, 0};
    // A timeout and an interrupted poll both go round again, where the deadline and halting_ are
    // checked anew.
    if (::poll(&ready, 1, static_cast<int>(std::min(left, kHaltCheckMs))) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    // Output past the limit is still read but dropped; if it were left in the pipe, the child
    // would block on a full one and run into the deadline.
    if (output.size() < kMaxChildOutput) output.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  // Read once, so that the kill and the answer below agree even if Shutdown sets the flag in
  // between.
  const bool halted = halting_;
  if (timedOut || halted) ::kill(pid, SIGKILL);
  int status = 0;
  // The child is reaped whether it was killed or ended by itself, or it would stay behind as a
  // zombie; a signal merely restarts the wait.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (halted) return Unavailable("the server is stopping: try again later");

  // Comes before the signal test, as the SIGKILL sent above would otherwise be reported as the CPU
  // limit.
  if (timedOut)
    return Refused(Refusal::DoesNotFinish, "the re-run took longer than " + std::to_string(settings_.wallSecondsPerRun) + " s");
  if (WIFSIGNALED(status)) {
    // The soft and hard CPU limits are equal, and the kernel sends SIGKILL at the hard one, so
    // either signal can mean that the time ran out.
    if (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)
      return Refused(Refusal::DoesNotFinish,
                     "the re-run took more than " + std::to_string(settings_.cpuSecondsPerRun) + " s of CPU time");
    return Unavailable("the re-run stopped on signal " + std::to_string(WTERMSIG(status)));
  }
  const int code = WEXITSTATUS(status);
  if (code == 0) {
    Verdict accepted{Verdict::Outcome::Accepted, Refusal::None, "", ""};
    // A ghost that is missing or too large comes back empty, and the run is accepted all the same.
    accepted.ghost = ReadSmallFile(ghost.path(), kMaxGhostBytes);
    return accepted;
  }
  // Any other code, such as the 127 of a failed exec, says nothing about the recording and ends as
  // Unavailable.
  if (code == kExitNotVerified || code == kExitBadRecording) return RefusalOf(code, LastLine(output, file.path()));
  return Unavailable("the re-run failed (exit " + std::to_string(code) + ")");
}

}  // namespace skyserver
