#pragma once
// The SDK back ends a scene gets in the browser: the leaderboard and analytics over the page's
// fetch (to the page's own server unless the deployment settings name another), network
// reachability from the browser's online state (its changes are events of the recorded run, so a
// re-run sees the network come and go at the same frames), analytics queued in the persistent
// folder.
#include <optional>
#include <string>

namespace sky {
class Scene;
}  // namespace sky

namespace web {

/// Where the game keeps what survives a reload: a folder the page backs with IndexedDB.
inline constexpr const char* kPersistentFolder = "/persist";

/// Installs the services before the scene loads; false with a reason.
bool InstallBrowserServices(sky::Scene& scene, const std::string& settingsFile, std::string& error);
/// Whether the browser says it is online now.
bool BrowserOnline();
/// The scene's reachability set to `online`, as the run starts.
void SetReachable(sky::Scene& scene, bool online);
/// Called every frame: the browser's online state when it is no longer the scene's reachability
/// (the run applies and records the change), nothing while they agree.
std::optional<bool> BrowserOnlineChange(sky::Scene& scene);

}  // namespace web
