#include "engine/audio/BuiltInClips.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace sky {

namespace {

constexpr int kSampleRate = 22050;  ///< Hz: plenty for these sounds, half the memory of 44.1 kHz
constexpr double kTau = 2.0 * std::numbers::pi;

double NoteHz(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

constexpr double kAttack = 0.008;   ///< s: rise of a plucked note
constexpr double kRelease = 0.015;  ///< s: fade at its end, so that notes (and the loop) never click

/// The attack and release ramps of a note `length` long, at `t` seconds into it.
double Ramps(double t, double length) {
  double e = 1.0;
  if (t < kAttack) e *= t / kAttack;
  if (length - t < kRelease) e *= (length - t) / kRelease;
  return e;
}

/// Adds one plucked note to `out`, starting at `start` seconds: a fundamental with a little of
/// the second and third harmonics (a soft, organ-like tone) under an exponential decay.
void AddNote(std::vector<float>& out, int midiNote, double start, double length, double gain, double decay,
             double brightness) {
  const double step = kTau * NoteHz(midiNote) / kSampleRate;
  const double fall = std::exp(-decay / kSampleRate);  // the decay, one sample at a time
  const auto first = static_cast<std::size_t>(start * kSampleRate);
  const auto count = static_cast<std::size_t>(length * kSampleRate);
  // The phase turns by one step a sample as a rotation of (cos, sin): no trigonometry in the
  // loop (the music is a million note samples); double precision keeps the drift far below
  // what a 16-bit sample can show over a note.
  const double turnCos = std::cos(step), turnSin = std::sin(step);
  double cs = 1.0, sn = 0.0;
  double envelope = gain;
  for (std::size_t i = 0; i < count && first + i < out.size(); ++i, envelope *= fall) {
    const double t = static_cast<double>(i) / kSampleRate;
    // sin 2x and sin 3x from sin x and cos x.
    const double tone = sn + brightness * (0.5 * 2.0 * sn * cs + 0.25 * (3.0 * sn - 4.0 * sn * sn * sn));
    out[first + i] += static_cast<float>(envelope * Ramps(t, length) * tone);
    const double nextCos = cs * turnCos - sn * turnSin;
    sn = sn * turnCos + cs * turnSin;
    cs = nextCos;
  }
}

// The music: eight bars of 4/4 at 100 beats per minute (19.2 s), the progression
// C - Am - F - G played twice, with a bass on every beat, an arpeggio on every half beat and a
// melody that answers itself in the second half. Every note ends inside its bar, so the clip
// loops without a seam.
constexpr double kBeat = 0.6;  ///< s: 100 beats per minute
constexpr int kBars = 8;
constexpr int kBeatsPerBar = 4;

struct Chord {
  int root;                 ///< MIDI note of the bass
  std::array<int, 3> tones; ///< MIDI notes of the arpeggio
};
constexpr std::array<Chord, 4> kProgression{{
    {36, {60, 64, 67}},  // C
    {33, {57, 60, 64}},  // Am
    {29, {53, 57, 60}},  // F
    {31, {55, 59, 62}},  // G
}};
// One melody note per beat, a rest as 0; the second pass varies the ending.
constexpr std::array<int, kBars * kBeatsPerBar> kMelody{
    76, 0, 74, 72,  72, 0, 71, 69,  69, 72, 77, 0,  74, 0, 71, 0,
    76, 79, 76, 72, 72, 0, 76, 74,  72, 69, 65, 0,  67, 71, 72, 0,
};

std::vector<float> SynthesiseMusic() {
  std::vector<float> out(static_cast<std::size_t>(kBars * kBeatsPerBar * kBeat * kSampleRate), 0.0f);
  for (int bar = 0; bar < kBars; ++bar) {
    const Chord& chord = kProgression[static_cast<std::size_t>(bar) % kProgression.size()];
    const double barStart = bar * kBeatsPerBar * kBeat;
    for (int beat = 0; beat < kBeatsPerBar; ++beat) {
      const double at = barStart + beat * kBeat;
      AddNote(out, chord.root, at, kBeat * 0.95, 0.30, 3.0, 0.6);
      for (int half = 0; half < 2; ++half) {
        const int tone = chord.tones[static_cast<std::size_t>((beat * 2 + half) % 3)];
        AddNote(out, tone, at + half * kBeat / 2, kBeat / 2 * 0.95, 0.10, 6.0, 0.3);
      }
      if (const int note = kMelody[static_cast<std::size_t>(bar * kBeatsPerBar + beat)]; note != 0)
        AddNote(out, note, at, kBeat * 0.9, 0.18, 2.0, 0.2);
    }
  }
  return out;
}

/// A tone gliding from `fromHz` to `toHz` over `length` seconds, with an optional vibrato.
std::vector<float> Glide(double fromHz, double toHz, double length, double decay, double vibratoHz) {
  std::vector<float> out(static_cast<std::size_t>(length * kSampleRate), 0.0f);
  double phase = 0.0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double u = t / length;
    // Exponential glide: equal steps in pitch, as the ear hears them.
    double hz = fromHz * std::pow(toHz / fromHz, u);
    if (vibratoHz > 0.0) hz *= 1.0 + 0.03 * std::sin(kTau * vibratoHz * t);
    phase += kTau * hz / kSampleRate;
    const double tone = std::sin(phase) + 0.3 * std::sin(2.0 * phase);
    out[i] = static_cast<float>(0.6 * std::exp(-decay * t) * Ramps(t, length) * tone);
  }
  return out;
}

AudioClipPtr Make(std::string_view name, std::vector<float> samples) {
  return std::make_shared<const AudioClip>(AudioClip::FromSamples(std::string(name), kSampleRate, std::move(samples)));
}

}  // namespace

AudioClipPtr BuiltInClip(std::string_view name) {
  // Made on first use and kept: the music alone is 19 s of samples.
  static const AudioClipPtr music = Make(builtin_clips::kMusic, SynthesiseMusic());
  static const AudioClipPtr death = Make(builtin_clips::kDeath, Glide(520.0, 110.0, 0.8, 2.5, 7.0));
  static const AudioClipPtr jump = Make(builtin_clips::kJump, Glide(280.0, 760.0, 0.22, 6.0, 0.0));
  if (name == builtin_clips::kMusic) return music;
  if (name == builtin_clips::kDeath) return death;
  if (name == builtin_clips::kJump) return jump;
  return nullptr;
}

void AddBuiltInClips(AudioClipLibrary& library) {
  for (std::string_view name : {builtin_clips::kMusic, builtin_clips::kDeath, builtin_clips::kJump})
    if (!library.Find(name)) library.Add(BuiltInClip(name));
}

}  // namespace sky
