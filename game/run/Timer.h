#pragma once
// The run clock: counts the run on fixed physics steps, shows it as the time text, and at the
// finish compares the run with the best time in the saved progress.
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Widgets.h"

namespace game {

class Timer : public sky::Component {
 public:
  sky::Ref<sky::Text> text;   ///< shows the running time
  float currentTime = 0.0f;   ///< s: the run time; other components read it directly
  float storedTime = -1.0f;   ///< s: best time before the last record operation; -1 = none
  int hours = 0;              ///< parts of the last time text made here
  int minutes = 0;
  int seconds = 0;
  bool isGameEnd = false;     ///< true stops the clock

  void Start() override;
  void FixedUpdate() override;

  void EndGame() { isGameEnd = true; }
  void StartGame() { isGameEnd = false; }
  /// The shown text changes at the next step the clock advances.
  void ResetCurrentTime() { currentTime = 0.0f; }
  void SetCurrentTime(float timeToSet);
  float GetCurrentTimeElapsed() const { return currentTime; }
  /// Runs the best-time record operation, then returns the time text of the run.
  std::string GetCurrentTimeElapsedText();
  /// True when the record operation would store the run time as the best: there is no best
  /// yet, or the run is faster.
  bool BeatsStoredRecord() const;
  /// Time text of floatTime; leaves its parts in hours, minutes and seconds.
  std::string FormatTimeText(float floatTime);

  static void Register();

 private:
  void ChangeMainTimerText();
  void StorePlayerRecord();
};

}  // namespace game
