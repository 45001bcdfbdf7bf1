#pragma once
#include "engine/core/Component.h"
#include "engine/prefs/PrefsStore.h"

namespace game {

/// The preferences store of the component's scene. The app, the simulator and tests provide
/// one; a scene without one gets the per-user store the first time it is asked.
sky::PrefsStore& Prefs(const sky::Component& who);

}  // namespace game
