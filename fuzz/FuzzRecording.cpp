// libFuzzer target over the recording reader: any bytes a player's file, an upload or a damaged
// disk can hold. Beyond "no crash, no sanitizer report": a recording the reader accepts writes
// back to text that reads to the same recording, and its saved progress either decodes or is
// refused with a reason, as the simulator and the server take it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/prefs/PrefsCodec.h"
#include "engine/replay/Recording.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sky::Recording recording;
  std::string error;
  if (!sky::ReadRecording(text, recording, error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  sky::Recording again;
  if (!sky::ReadRecording(sky::WriteRecording(recording), again, error)) std::abort();
  if (again.frames != recording.frames || again.events != recording.events || again.header.seed != recording.header.seed ||
      again.header.build != recording.header.build || again.header.prefs != recording.header.prefs)
    std::abort();
  const sky::PrefsCodec::Decoded prefs = sky::PrefsCodec::Decode(recording.header.prefs.dump());
  if (!prefs.error.empty() && !prefs.entries.empty()) std::abort();  // refused means no entries
  return 0;
}
