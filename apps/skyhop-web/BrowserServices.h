#pragma once
// The SDK back ends a scene gets in the browser: the leaderboard and analytics over the page's
// fetch (to the page's own server unless the deployment settings name another), network
// reachability from the browser's online state, analytics queued in the persistent folder.
#include <string>

namespace sky {
class Scene;
}  // namespace sky

namespace web {

/// Where the game keeps what survives a reload: a folder the page backs with IndexedDB.
inline constexpr const char* kPersistentFolder = "/persist";

/// Installs the services before the scene loads; false with a reason.
bool InstallBrowserServices(sky::Scene& scene, const std::string& settingsFile, std::string& error);
/// Called every frame: the browser's online state as the scene's reachability.
void FollowBrowserOnline(sky::Scene& scene);

}  // namespace web
