#include "server/ReplayVerifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace server {

namespace {

// skyhop-sim's exit codes (apps/skyhop-sim/Replay.h).
constexpr int kExitBadRecording = 2;
constexpr int kExitNotVerified = 3;
constexpr std::size_t kMaxChildOutput = 64u << 10;

/// A file the child reads, removed when the run is over.
class ScratchFile {
 public:
  ScratchFile(const std::string& folder, const std::string& data) {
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
std::string Reason(std::string output, const std::string& scratchPath) {
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  if (const std::size_t nl = output.rfind('\n'); nl != std::string::npos) output = output.substr(nl + 1);
  for (const char* prefix : {"skyhop-sim: not verified: ", "skyhop-sim: "})
    if (output.rfind(prefix, 0) == 0) output = output.substr(std::strlen(prefix));
  for (std::size_t at; (at = output.find(scratchPath)) != std::string::npos;) output.replace(at, scratchPath.size(), "the recording");
  return output.empty() ? "the re-run gave no reason" : output;
}

}  // namespace

const std::string* VerificationPolicy::SceneOf(const std::string& publicKey) const {
  const auto it = sceneByBoard.find(publicKey);
  return it == sceneByBoard.end() ? nullptr : &it->second;
}

bool VerificationPolicy::Add(const std::string& keyEqualsScene, std::string& error) {
  const std::size_t eq = keyEqualsScene.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == keyEqualsScene.size()) {
    error = "expected KEY=SCENE, got \"" + keyEqualsScene + "\"";
    return false;
  }
  sceneByBoard[keyEqualsScene.substr(0, eq)] = keyEqualsScene.substr(eq + 1);
  return true;
}

ReplayVerifier::ReplayVerifier(VerifierSettings settings) : settings_(std::move(settings)) {}

Verdict ReplayVerifier::Verify(const std::string& scene, const std::string& recording, int score) {
  if (recording.empty()) return {Verdict::Outcome::Refused, "the upload carries no recording"};
  if (recording.size() > settings_.maxRecordingBytes)
    return {Verdict::Outcome::Refused, "the recording is larger than " + std::to_string(settings_.maxRecordingBytes) + " bytes"};
  {
    std::unique_lock lock(mutex_);
    if (running_ >= settings_.workers && waiting_ >= settings_.maxWaiting)
      return {Verdict::Outcome::Unavailable, "busy verifying other uploads: try again later"};
    ++waiting_;
    slotFree_.wait(lock, [this] { return running_ < settings_.workers; });
    --waiting_;
    ++running_;
  }
  Verdict verdict = Run(scene, recording, score);
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  slotFree_.notify_one();
  return verdict;
}

Verdict ReplayVerifier::Run(const std::string& scene, const std::string& recording, int score) {
  ScratchFile file(settings_.scratchFolder, recording);
  if (!file.ok()) return {Verdict::Outcome::Unavailable, "cannot store the recording for its re-run"};

  std::vector<std::string> args = {settings_.simulator, "--scene", scene, "--replay", file.path(),
                                   "--verify-score", std::to_string(score)};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {Verdict::Outcome::Unavailable, "cannot start the re-run"};
  const rlimit cpu{static_cast<rlim_t>(settings_.cpuSecondsPerRun), static_cast<rlim_t>(settings_.cpuSecondsPerRun)};
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec: the server has other threads.
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    ::setrlimit(RLIMIT_CPU, &cpu);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (pid < 0) {
    ::close(out[0]);
    return {Verdict::Outcome::Unavailable, "cannot start the re-run"};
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
    pollfd ready{out[0], POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    if (output.size() < kMaxChildOutput) output.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  if (timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  if (timedOut)
    return {Verdict::Outcome::Refused, "the re-run took longer than " + std::to_string(settings_.wallSecondsPerRun) + " s"};
  if (WIFSIGNALED(status)) {
    if (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)
      return {Verdict::Outcome::Refused,
              "the re-run took more than " + std::to_string(settings_.cpuSecondsPerRun) + " s of CPU time"};
    return {Verdict::Outcome::Unavailable, "the re-run stopped on signal " + std::to_string(WTERMSIG(status))};
  }
  const int code = WEXITSTATUS(status);
  if (code == 0) return {Verdict::Outcome::Accepted, ""};
  if (code == kExitNotVerified || code == kExitBadRecording) return {Verdict::Outcome::Refused, Reason(output, file.path())};
  return {Verdict::Outcome::Unavailable, "the re-run failed (exit " + std::to_string(code) + ")"};
}

}  // namespace server
