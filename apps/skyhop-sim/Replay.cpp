/*
 * Carries a recorded run in both directions: a recording becomes the options, script and starting
 * preferences of a re-run, and the events of a live run become a new recording. Both directions
 * hash the scene file through the same helper, so a recording can be matched to its scene. During
 * a re-run, ScoreCheck takes in trace and preference events and compares the first usable upload
 * with the claim. Failures come back as text that names the file or flag concerned.
 */
#include "apps/skyhop-sim/Replay.h"

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <variant>

#include "engine/core/Log.h"
#include "engine/prefs/DurableFile.h"
#include "engine/prefs/PrefsCodec.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/scene/SceneLoader.h"
#include "game/rivals/GhostRunner.h"

namespace sim {

const char* const kBestTimeKey = "CurrentTime";
const char* const kSavedLevelKey = "LevelPreviousGame";  // the saved run's level, 0 when none
const char* const kSavedTimeKey = "TimePreviousGame";    // the saved run's time

namespace {

// SimRecorder::Start stores this hash and PrepareReplay compares against it, so both must go on
// using the same function. `hash` is written only on success.
bool HashSceneFile(const std::string& path, std::string& hash, std::string& error) {
  std::string bytes;
  if (!sky::ReadFileCapped(path, 64u << 20, bytes, error)) {
    error = path + ": " + error;
    return false;
  }
  hash = sky::SceneFileHash(bytes);
  return true;
}

}  // namespace

// Options and `start` are written only after the last check has passed, so a false return leaves
// both as the caller gave them.
bool PrepareReplay(SimOptions& options, InputScript& script, ReplayStart& start, std::string& error) {
  std::string text;
  if (!sky::ReadFileCapped(options.replay, sky::kMaxRecordingBytes, text, error)) {
    error = options.replay + ": " + error;
    return false;
  }
  sky::Recording recording;
  if (!sky::ReadRecording(text, recording, error)) {
    error = options.replay + ": " + error;
    return false;
  }
  std::string sceneHash;
  if (!HashSceneFile(options.scene, sceneHash, error)) return false;
  const std::string mismatch = sky::RecordingMismatch(recording.header, sky::SimulationBuildId(), sceneHash);
  if (!mismatch.empty()) {
    error = options.replay + ": " + mismatch;
    return false;
  }
  // The header holds the preferences as JSON while the codec reads text, so they are dumped first.
  const std::string prefs = recording.header.prefs.dump();
  const sky::PrefsCodec::Decoded decoded = sky::PrefsCodec::Decode(prefs);
  if (!decoded.error.empty()) {
    error = options.replay + ": at /recording/prefs: " + decoded.error;
    return false;
  }
  // A continued run's earlier part was played in another session and is not in the recording,
  // so only a run played from the start can stand for its time; and only a player's input can.
  if (options.verifyScore) {
    if (const std::string forged = sky::NotAPlayersInput(recording); !forged.empty()) {
      error = options.replay + ": " + forged;
      return false;
    }
    for (const char* key : {kSavedLevelKey, kSavedTimeKey}) {
      const auto it = decoded.entries.find(key);
      // A key counts as saved when its value differs from the default of its own type: level 2
      // does, while 0, 0.0, an empty string or an absent key do not.
      const bool saved = it != decoded.entries.end() &&
                         std::visit([](const auto& v) { return !(v == std::decay_t<decltype(v)>{}); }, it->second);
      if (saved) {
        error = options.replay + ": the run continues a saved run (" + key + " is set): only a run played from the start verifies";
        return false;
      }
    }
  }
  // Recorded events pass through the same parser as an input script, so they meet the same shape
  // checks. The braces build one JSON object with the keys "frames" and "events".
  if (!ParseInputScript({{"frames", recording.frames}, {"events", recording.events}}, options.replay, script, error))
    return false;
  options.seed = recording.header.seed;
  options.dt = recording.header.frameTime;
  options.screen = recording.header.screen;
  options.touchScreen = recording.header.touchScreen;
  // A run that started without a network replays without one, whatever the command line says.
  if (!recording.header.online) options.offline = true;
  // The decoded entries are encoded again, so the re-run starts from what the codec understood and
  // not from the recording's raw text.
  start.prefsText = sky::PrefsCodec::Encode(decoded.entries);
  start.finishTime = recording.header.time;
  return true;
}

// With an error_code the removals do not throw, and a file that is already absent is no error.
void RemoveRunFilesBeside(const std::string& prefsFile) {
  std::error_code ec;
  std::filesystem::remove(sky::BestRunPath(prefsFile), ec);
  std::filesystem::remove(game::GhostRunner::GhostPath(prefsFile), ec);
}

bool KeepGhost(const std::string& prefsFile, const std::string& out, std::string& error) {
  constexpr std::size_t kMaxGhostBytes = 64u << 20;
  const std::filesystem::path ghost = game::GhostRunner::GhostPath(prefsFile);
  const sky::DurableFile::ReadResult read = sky::DurableFile::Read(ghost, kMaxGhostBytes);
  if (read.status == sky::DurableFile::ReadStatus::Missing) {
    error = "--ghost-out " + out + ": the run left no ghost (no GhostRunner, or no new best time)";
    return false;
  }
  // A missing ghost was handled above as a normal outcome of the run; other failures carry the
  // reader's own reason.
  if (read.status != sky::DurableFile::ReadStatus::Ok) {
    error = "--ghost-out " + out + ": " + read.error;
    return false;
  }
  // A plain write: the file is read back at once by whoever asked (the server), not kept.
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file.write(read.data.data(), static_cast<std::streamsize>(read.data.size()));
  // Flushing before the test brings out errors still held in the buffer. A failed open also ends
  // here, because the stream stays in its failed state.
  if (file.flush()) return true;
  error = "--ghost-out " + out + ": cannot write the file";
  return false;
}

// The shapes must stay readable by ParseInputScript, since a replay feeds them back to it. A
// pressed key "Space" becomes {"key": "Space", "down": true}; the frame travels separately to the
// recorder.
nlohmann::json ScriptEventJson(const ScriptEvent& e) {
  using K = ScriptEvent::Kind;
  switch (e.kind) {
    case K::Key: return {{"key", e.target}, {"down", e.value}};
    case K::Mouse: return {{"mouse", e.target}, {"value", e.value}};
    case K::Gamepad: return {{"gamepad", e.target}, {"value", e.value}};
    case K::Pointer: return {{"pointer", e.value}};
    case K::Click: return {{"click", e.target}};
    case K::Call: return {{"call", e.target}};
    case K::Set: return {{"set", e.target}, {"value", e.value}};
    case K::Submit: return {{"submit", e.target}};
    case K::Screen: return {{"screen", e.value}};
    case K::Touch: return {{"touch", e.value}};
    case K::Online: return {{"online", e.value}};
  }
  return nlohmann::json::object();
}

// The keeper's callback captures `this` to read frame_, so the object must stay at one address;
// Start allocates it on the heap for its whole life.
SimRecorder::SimRecorder(const SimOptions& options, sky::RecordingHeader header)
    : recordPath_(options.record), recorder_(std::move(header)) {
  if (!options.prefs.empty())
    best_.emplace(sky::BestRunPath(options.prefs), kBestTimeKey, recorder_, [this] { return frame_; });
}

// A null result has two meanings, told apart by `error`: it is left alone when nothing was asked
// for and filled when the scene cannot be read.
std::unique_ptr<SimRecorder> SimRecorder::Start(const SimOptions& options, const sky::PrefsStore& prefs, std::string& error) {
  if (options.record.empty() && options.prefs.empty()) return nullptr;
  sky::RecordingHeader header;
  if (!HashSceneFile(options.scene, header.sceneHash, error)) return nullptr;
  header.build = std::string(sky::SimulationBuildId());
  header.seed = options.seed;
  header.frameTime = options.dt;
  header.screen = options.screen;
  header.touchScreen = options.touchScreen;
  header.online = !options.offline;
  // The store's entries are copied at this moment, so Start has to run before the run changes
  // them; otherwise a replay would begin from later progress.
  header.prefs = nlohmann::json::parse(sky::PrefsCodec::Encode(prefs.entries()));
  return std::unique_ptr<SimRecorder>(new SimRecorder(options, std::move(header)));
}

void SimRecorder::Applied(const ScriptEvent& event, long long frame) {
  frame_ = frame;
  recorder_.Record(frame, ScriptEventJson(event));
}

void SimRecorder::OnPrefs(const sky::PrefsEvent& event, long long frame) {
  if (!best_) return;
  // Set before the keeper is called, because the keeper asks for the current frame through its
  // callback.
  frame_ = frame;
  const std::string error = best_->OnPrefs(event);
  // Failing to keep the best run is logged and does not stop the run.
  if (!error.empty()) sky::Log::Error(error);
}

bool SimRecorder::Finish(long long frames, std::string& error) const {
  if (recordPath_.empty()) return true;
  error = sky::DurableFile::Replace(recordPath_, sky::WriteRecording(recorder_.Snapshot(frames)));
  if (error.empty()) return true;
  error = "--record " + recordPath_ + ": " + error;
  return false;
}

void ScoreCheck::OnTrace(const std::string& kind, const nlohmann::json& fields) {
  // The first sent upload with a whole-number score settles the check; later ones are ignored. One
  // without such a score leaves the check open.
  if (uploaded_ || kind != "leaderboard" || fields.value("op", "") != "upload" || fields.value("status", "") != "sent") return;
  if (fields.contains("score") && fields["score"].is_number_integer()) {
    uploaded_ = fields["score"].get<long long>();
    // The stored time is copied now, so a best time stored after the upload cannot alter the
    // verdict.
    uploadedTime_ = storedTime_;
    uploadedName_ = fields.value("name", "");
  }
}

void ScoreCheck::OnPrefs(const sky::PrefsEvent& event) {
  if (event.op == sky::PrefsOp::Set && event.key == timeKey_ && event.value && std::holds_alternative<float>(*event.value))
    storedTime_ = std::get<float>(*event.value);
}

// Reports the first difference found, in this order: no upload, player name, whole seconds, exact
// time. The last is compared only when the recording names a finish time.
std::string ScoreCheck::Verdict() const {
  if (!uploaded_) return "does not finish: the re-run ends without a time for the board";
  // A run belongs to the player it was played as: someone else's recording is not theirs.
  if (claimedName_ && uploadedName_ != *claimedName_)
    return "different player: the re-run uploads as \"" + uploadedName_ + "\", the upload is from \"" + *claimedName_ + "\"";
  if (*uploaded_ != claimed_)
    return "different time: the re-run finishes with " + std::to_string(*uploaded_) + " s, the upload says " +
           std::to_string(claimed_) + " s";
  // Comparing bits demands the identical float: 12.5 and the next float above it fail even though
  // both lie in second 12. A re-run that stored no time fails too and is shown as -1.
  if (claimedTime_ && (!uploadedTime_ || std::bit_cast<std::uint32_t>(*uploadedTime_) != std::bit_cast<std::uint32_t>(*claimedTime_))) {
    // Nine significant digits tell any two floats apart. The fixed text takes 64 characters and
    // each number at most 15, so 94 plus the terminator fit.
    char text[96];
    std::snprintf(text, sizeof text, "different time: the re-run finishes at %.9g s, the recording says %.9g s",
                  uploadedTime_ ? static_cast<double>(*uploadedTime_) : -1.0, static_cast<double>(*claimedTime_));
    return text;
  }
  return "";
}

}  // namespace sim
