/*
 * Starts the analytics SDK's dependency check when the component wakes and keeps the default app
 * if the dependencies are available. Until the continuation runs, app is null and checkDone is
 * false. checkDone also becomes true after a failure, so app is the field that tells success.
 */
#include "game/services/FireBaseSetup.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/scene/Registry.h"

namespace game {

void FireBaseSetup::Awake() {
  // The game goes on meanwhile; the continuation runs at a later frame start on the main thread.
  sky::Ref<FireBaseSetup> self = this;
  // The component may be gone before the answer comes, so the continuation captures a Ref instead
  // of a bare pointer and tests it before each write.
  sky::sdk::Analytics::CheckAndFixDependenciesAsync().ContinueWithOnMainThread(
      scene().mainThread(), [self](const sky::sdk::DependencyCheck& check) {
        const sky::sdk::DependencyStatus status = check.result();
        if (status == sky::sdk::DependencyStatus::Available) {
          if (FireBaseSetup* s = self.get()) s->app = sky::sdk::Analytics::DefaultApp();
        } else {
          sky::Log::Error(std::string("Could not resolve all Firebase dependencies: ") + sky::sdk::ToString(status));
        }
        // Set last, so code that sees checkDone true also sees the final value of app.
        if (FireBaseSetup* s = self.get()) s->checkDone = true;
      });
}

void FireBaseSetup::LogCurrentLevel(int level) {
  sky::sdk::Analytics::LogEvent(sky::sdk::Analytics::kEventLevelUp,
                                {sky::sdk::Analytics::MakeParameter(sky::sdk::Analytics::kParameterLevel,
                                                                    static_cast<std::int64_t>(level))});
}

void FireBaseSetup::Register() {
  sky::Registry::Instance()
      .Type<FireBaseSetup>("FireBaseSetup")
      .State("checkDone", &FireBaseSetup::checkDone)
      .Watch("app", [](const FireBaseSetup& f) { return f.app ? sky::json{{"name", f.app->name}} : sky::json(); },
             "the analytics app once it is set up: none, or its name");
}

}  // namespace game
