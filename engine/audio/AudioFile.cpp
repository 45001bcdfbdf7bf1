/*
 * Checks sound file names and decodes files into mono clips. The name check works on text alone
 * and never touches the disk, so callers run it before they build a path for the decoder. The
 * decoder reads the whole file in one call, averages its channels and hands the result to
 * AudioClip::FromSamples.
 */
#include "engine/audio/AudioFile.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include <sndfile.h>

namespace sky {

namespace {

constexpr sf_count_t kMaxFrames = sf_count_t{48000} * 60 * 10;  ///< ten minutes at 48 kHz: a clip, not an album

// Only `s` is lowered, so `suffix` must be given in lower case. The cast matters because tolower
// is undefined for negative char values.
bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

bool IsAudioFileName(std::string_view name) { return EndsWithNoCase(name, ".wav") || EndsWithNoCase(name, ".ogg"); }

std::string CheckAudioFileName(std::string_view name) {
  if (name.empty() || name.front() == '/') return "an audio file is named by its path inside the audio folder, not an absolute path";
  if (name.find('\\') != std::string_view::npos) return "write the path with '/', not '\\'";
  std::size_t start = 0;
  // The `<=` lets a trailing slash be caught: for "steps/" the second round starts at 6, the size,
  // and finds an empty part. For "steps/gravel.ogg" start ends at 17, past the size of 16.
  while (start <= name.size()) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..")
      return "the path may not leave the audio folder or hold empty, \".\" or \"..\" parts";
    start = slash + 1;
  }
  return {};
}

std::optional<AudioClip> DecodeAudioFile(const std::string& path, std::string clipName, std::string& error) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    error = sf_strerror(nullptr);
    return std::nullopt;
  }
  // Closes the file on every return below, including the error paths.
  struct Closer {
    SNDFILE* f;
    ~Closer() { sf_close(f); }
  } closer{file};
  if (info.channels <= 0 || info.samplerate <= 0) {
    error = "the file has no channels or no sample rate";
    return std::nullopt;
  }
  // Tested before the buffer is allocated, since its size comes from the file's own header.
  if (info.frames > kMaxFrames) {
    error = "the file is longer than ten minutes";
    return std::nullopt;
  }
  const auto channels = static_cast<std::size_t>(info.channels);
  std::vector<float> interleaved(static_cast<std::size_t>(info.frames) * channels);
  const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
  if (read < 0) {
    error = sf_strerror(file);
    return std::nullopt;
  }
  // Sized by the frames really read, which can be fewer than the header announced.
  std::vector<float> mono(static_cast<std::size_t>(read));
  for (std::size_t i = 0; i < mono.size(); ++i) {
    float sum = 0.0f;
    for (std::size_t c = 0; c < channels; ++c) sum += interleaved[i * channels + c];
    // Stereo 0.5 and -0.1 average to 0.2; the clamp is for float files, whose samples can exceed
    // the -1..1 range.
    mono[i] = std::clamp(sum / static_cast<float>(channels), -1.0f, 1.0f);
  }
  return AudioClip::FromSamples(std::move(clipName), info.samplerate, std::move(mono));
}

}  // namespace sky
