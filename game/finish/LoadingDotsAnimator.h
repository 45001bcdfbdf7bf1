#pragma once
// The "Loading" text of the panel that stands in for the leaderboard board until entries arrive:
// "Loading", then one, two and three full stops, about one step per second.
#include "engine/core/Component.h"
#include "engine/ui/Widgets.h"

namespace game {

class LoadingDotsAnimator : public sky::Component {
 public:
  sky::Ref<sky::Text> loadingText;  ///< the animated text
  float timer = 0.0f;               ///< s since the last change of the text
  int dotCount = 0;                 ///< full stops shown, 0 to 3

  void Start() override;
  void Update() override;

  static void Register();

 private:
  void SetText();
};

}  // namespace game
