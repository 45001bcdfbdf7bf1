#pragma once
// A recorded run: a header saying what the run was played on, then the input events at their
// frames in the simulator's input-script form. The file is one line of JSON that is also an input
// script ({"frames": N, "events": [...]} plus the "recording" header), so any tool that replays
// scripts replays a recording:
//
//   {"events":[{"down":true,"frame":1,"key":"leftShift"},…],"frames":5610,
//    "recording":{"build":"skyhop-sim-1","dt":0.016666666666666666,"format":1,"prefs":{…},
//                 "scene":"fnv1a64:…","screen":[1280,720],"seed":1,"time":93.5},"check":"fnv1a64:…"}
//
// "check" is the hash of the rest written canonically (keys sorted, shortest floats): a file
// damaged anywhere, even into other valid JSON, is refused. It guards against damage, not
// forgery: anyone can compute it, and the server re-runs what it is sent.
//
// The reader checks the header and the events' frames; what an event means is the input
// script's reader's to check.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sky {

struct RecordingHeader {
  static constexpr int kFormat = 1;
  int format = kFormat;
  std::string build;           ///< the simulation's build id (SimulationBuildId()) the run was played on
  std::string sceneHash;       ///< SceneFileHash() of the scene file's bytes
  std::uint64_t seed = 1;      ///< the random source's seed
  double frameTime = 1.0 / 60.0;  ///< seconds per frame
  nlohmann::json prefs = nlohmann::json::object();  ///< the saved progress the run started from (the preferences file's form)
  std::optional<float> time;   ///< the run time it finished with, when it did (the best run's file)
  /// The screen it was played on, in pixels, when not the simulator's own (a window's size):
  /// the pointers' positions and the user interface's layout depend on it.
  std::optional<std::array<int, 2>> screen;
  /// Played on a touch screen: the on-screen controls were there to take the fingers.
  bool touchScreen = false;
  /// Started without a network (ads and the board saw none): "online": false in the header.
  bool online = true;
};

struct Recording {
  RecordingHeader header;
  long long frames = 0;        ///< frames the run lasted
  nlohmann::json events = nlohmann::json::array();  ///< input-script events, in frame order
};

/// A recording is refused when larger than this (a run of several hours fits).
constexpr std::size_t kMaxRecordingBytes = 16u << 20;
/// Frames a recording may last: a day at 60 frames a second.
constexpr long long kMaxRecordingFrames = 60LL * 60 * 60 * 24;
/// A screen's side in pixels is 1 to this (a side no display has).
constexpr int kMaxScreenSide = 16384;

/// [width, height] in pixels, each 1 to kMaxScreenSide; nothing for any other value. The header's
/// screen and a screen change in the events read alike.
std::optional<std::array<int, 2>> ReadScreenSize(const nlohmann::json& value);

/// Compact one-line JSON.
std::string WriteRecording(const Recording& recording);
/// Parses and checks a recording; false with the reason ("at /recording/seed: …").
bool ReadRecording(std::string_view text, Recording& out, std::string& error);

/// A recording of a player's run holds what the player's devices sent, and the two things a
/// script does that a player does too: tapping a button ("click") and typing into a text field
/// ("set" of an InputField's text). A "call" of an operation, or a "set" of any other field (the
/// run clock's time, say), is no player's input: "" when there is none, otherwise which event.
std::string NotAPlayersInput(const Recording& recording);

/// "fnv1a64:" and 16 hexadecimal digits: the scene file's identity (not a secret: the server
/// compares it with the hash of its own copy of the scene).
std::string SceneFileHash(std::string_view bytes);

/// Why a recording cannot be replayed on this build and scene, or "" when it can.
std::string RecordingMismatch(const RecordingHeader& header, std::string_view build, std::string_view sceneHash);

/// The simulation's build id: recordings of another build are refused, since another version of
/// the simulation may play the same inputs differently. Raised by hand whenever a change alters
/// how a recorded run plays (the shipped scenes' traces change).
std::string_view SimulationBuildId();

}  // namespace sky
