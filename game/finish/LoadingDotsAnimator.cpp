#include "game/finish/LoadingDotsAnimator.h"

#include <string>

#include "engine/core/Time.h"
#include "engine/scene/Registry.h"
#include "game/common/SceneErrors.h"

namespace game {

namespace {
constexpr float kStepSeconds = 1.0f;  ///< s between two changes of the text
constexpr int kMaxDots = 3;           ///< after three dots the text starts again with none
}  // namespace

void LoadingDotsAnimator::Start() { SetText(); }

void LoadingDotsAnimator::Update() {
  timer += time().deltaTime;
  if (timer < kStepSeconds) return;
  timer = 0.0f;  // the excess is dropped
  dotCount = dotCount + 1 > kMaxDots ? 0 : dotCount + 1;
  SetText();
}

void LoadingDotsAnimator::SetText() {
  if (sky::Text* t = Require(*this, "LoadingDotsAnimator", loadingText, "loadingText"))
    t->SetText("Loading" + std::string(static_cast<size_t>(dotCount < 0 ? 0 : dotCount), '.'));
}

void LoadingDotsAnimator::Register() {
  sky::Registry::Instance()
      .Type<LoadingDotsAnimator>("LoadingDotsAnimator")
      .Needs("loadingText", &LoadingDotsAnimator::loadingText, "the animated text")
      .State("timer", &LoadingDotsAnimator::timer, "s since the last change of the text")
      .State("dotCount", &LoadingDotsAnimator::dotCount, "full stops shown, 0 to 3");
}

}  // namespace game
