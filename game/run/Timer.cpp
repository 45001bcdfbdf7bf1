/*
 * Counts the run time, draws it, and keeps the best time in the store. FixedUpdate adds one fixed
 * step at a time until isGameEnd is set, and each text is made by FormatTimeText, which also
 * leaves the parts in members. Asking for the final text through GetCurrentTimeElapsedText is what
 * writes a new record.
 */
#include "game/run/Timer.h"

#include "engine/core/Scene.h"
#include "engine/scene/Registry.h"
#include "game/common/Prefs.h"
#include "game/common/SceneErrors.h"
#include "game/run/TimeText.h"

namespace game {

namespace {
constexpr int kTargetFrameRate = 60;     ///< frames/s the game asks the platform for
constexpr float kNoRecord = -1.0f;       ///< "CurrentTime" before the first finish
// The key holds the best time, not the running one.
constexpr const char* kBestTimeKey = "CurrentTime";
}  // namespace

void Timer::Start() { scene().time().targetFrameRate = kTargetFrameRate; }

void Timer::FixedUpdate() {
  if (isGameEnd) return;
  currentTime += time().fixedDeltaTime;
  ChangeMainTimerText();
}

void Timer::SetCurrentTime(float timeToSet) {
  currentTime = timeToSet;
  ChangeMainTimerText();
}

// Call BeatsStoredRecord before this: once a run of 90 s has replaced a best of 95 s, the strict
// test 90 < 90 gives false.
std::string Timer::GetCurrentTimeElapsedText() {
  StorePlayerRecord();
  return FormatTimeText(currentTime);
}

std::string Timer::FormatTimeText(float floatTime) {
  const TimeParts parts = SplitTime(floatTime);
  hours = parts.hours;
  minutes = parts.minutes;
  seconds = parts.seconds;
  return FormatTime(parts);
}

void Timer::ChangeMainTimerText() {
  const std::string shown = FormatTimeText(currentTime);
  if (sky::Text* t = Require(*this, "Timer", text, "text")) t->SetText(shown);
}

bool Timer::BeatsStoredRecord() const {
  const float best = Prefs(*this).GetFloat(kBestTimeKey, kNoRecord);
  // The exact float comparison works because -1 is the very value passed as the default, and a
  // time counted up from 0 never reaches it.
  return best == kNoRecord || currentTime < best;
}

void Timer::StorePlayerRecord() {
  sky::PrefsStore& prefs = Prefs(*this);
  // Read before the write, so storedTime still holds the previous best, 95 in the example, after
  // 90 has been stored.
  storedTime = prefs.GetFloat(kBestTimeKey, kNoRecord);
  if (BeatsStoredRecord()) {
    prefs.SetFloat(kBestTimeKey, currentTime);
    // Flushing also makes earlier unflushed writes to the store durable.
    prefs.Flush();
  }
}

void Timer::Register() {
  sky::Registry::Instance()
      .Type<Timer>("Timer")
      .Needs("text", &Timer::text, "shows the running time")
      .Field("currentTime", &Timer::currentTime, "s: the run time; other components read it directly")
      .Field("isGameEnd", &Timer::isGameEnd, "true stops the clock")
      .State("storedTime", &Timer::storedTime, "s: best time before the last record operation; -1 = none")
      .State("hours", &Timer::hours, "parts of the last time text made here")
      .State("minutes", &Timer::minutes, "0-59 for non-negative times")
      .State("seconds", &Timer::seconds, "0-59 for non-negative times")
      .Op("EndGame", &Timer::EndGame)
      .Op("StartGame", &Timer::StartGame)
      .Op("ResetCurrentTime", &Timer::ResetCurrentTime)
      .Op("SetCurrentTime", &Timer::SetCurrentTime)
      .Op("GetCurrentTimeElapsedText", &Timer::GetCurrentTimeElapsedText);
}

}  // namespace game
