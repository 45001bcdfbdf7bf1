/*
 * Stores the best run on disk and decides when to write it. OnPrefs follows the store's events: a
 * Set of the time makes it pending, and the next Flush writes the recorder's snapshot with that
 * time in its header. LoadBestRun later accepts the file only if the same time comes back from it.
 */
#include "engine/replay/BestRun.h"

#include <bit>

#include "engine/prefs/DurableFile.h"

namespace sky {

std::filesystem::path BestRunPath(const std::filesystem::path& prefsFile) {
  return prefsFile.parent_path() / (prefsFile.stem().string() + ".best-run.json");
}

std::string SaveBestRun(const std::filesystem::path& file, const Recording& recording) {
  return DurableFile::Replace(file, WriteRecording(recording));
}

std::optional<Recording> LoadBestRun(const std::filesystem::path& file, float bestTime, std::string& why) {
  why.clear();
  const DurableFile::ReadResult read = DurableFile::Read(file, kMaxRecordingBytes);
  if (read.status == DurableFile::ReadStatus::Missing) return std::nullopt;
  if (read.status != DurableFile::ReadStatus::Ok) {
    why = file.string() + ": " + read.error;
    return std::nullopt;
  }
  Recording recording;
  if (!ReadRecording(read.data, recording, why)) {
    why = file.string() + ": " + why;
    return std::nullopt;
  }
  // Bit for bit: the time is the float the store holds, carried through JSON unchanged.
  if (!recording.header.time || std::bit_cast<std::uint32_t>(*recording.header.time) != std::bit_cast<std::uint32_t>(bestTime)) {
    why = file.string() + ": the recorded run is not the one that made the best time";
    return std::nullopt;
  }
  return recording;
}

std::string BestRunKeeper::OnPrefs(const PrefsEvent& event) {
  if (event.op == PrefsOp::Set && event.key == timeKey_ && event.value && std::holds_alternative<float>(*event.value)) {
    pending_ = std::get<float>(*event.value);
    return "";
  }
  if (event.op == PrefsOp::Clear) {
    // Forgets both times, so a flush with no new time after the clear writes nothing.
    pending_.reset();
    saved_.reset();
  }
  if (event.op != PrefsOp::Flush) return "";
  const long long frame = currentFrame_();
  // The window counts from the flush that first saved the time, as extensions leave savedAtFrame_
  // alone: saved at frame 1000, a flush at 37000 still extends the run and one at 37001 ends it. A
  // failed save keeps saved_, so the next flush in the window tries again.
  if (pending_) {
    saved_ = pending_;
    savedAtFrame_ = frame;
    pending_.reset();
  } else if (!saved_ || frame - savedAtFrame_ > kExtendFrames) {
    saved_.reset();
    return "";
  }
  Recording recording = recorder_.Snapshot(frame);
  recording.header.time = *saved_;
  const std::string error = SaveBestRun(file_, recording);
  return error.empty() ? "" : "best run: " + error;
}

}  // namespace sky
