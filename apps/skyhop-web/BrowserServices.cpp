#include "apps/skyhop-web/BrowserServices.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/core/Scene.h"
#include "engine/prefs/PrefsStore.h"
#include "sdk/ads/NetworkReachability.h"
#include "sdk/analytics/Analytics.h"
#include "sdk/analytics/FetchAnalyticsSink.h"
#include "engine/replay/BestRun.h"
#include "sdk/leaderboard/DeviceSecret.h"
#include "sdk/leaderboard/FetchLeaderboardBackend.h"
#include "sdk/leaderboard/FileLeaderboardBackend.h"
#include "sdk/leaderboard/LeaderboardClient.h"
#include "sdk/net/FetchTransport.h"
#include "sdk/settings/DeploymentSettings.h"

namespace web {

namespace {
EM_JS(char*, skyhop_page_origin, (), { return allocateUTF8(location.origin); });

/// The page's own origin ("https://host:port"): the server that served the game.
std::string PageOrigin() {
  char* origin = skyhop_page_origin();
  std::string text = origin ? origin : "";
  std::free(origin);
  return text;
}

/// The settings' URL, except that the desktop default (a server on this machine) means, on a
/// phone, the server that served the page.
std::string BaseUrl(const std::string& configured) {
  return configured == sky::sdk::DeploymentSettings::kDefaultLeaderboardUrl ? PageOrigin() : configured;
}
}  // namespace

bool InstallBrowserServices(sky::Scene& scene, const std::string& settingsFile, std::string& error) {
  auto* reachability = scene.AddService(std::make_unique<sky::sdk::NetworkReachability>());
  auto loaded = std::make_unique<sky::sdk::DeploymentSettings>();
  if (!sky::sdk::DeploymentSettings::Load(settingsFile, *loaded, error)) return false;
  sky::sdk::DeploymentSettings* deployment = scene.AddService(std::move(loaded));
  deployment->leaderboardUrl = BaseUrl(deployment->leaderboardUrl);
  deployment->analyticsEndpoint = BaseUrl(deployment->analyticsEndpoint);
  if (!sky::sdk::FetchLeaderboardBackend::CheckBaseUrl(deployment->leaderboardUrl, error)) return false;

  // No online board configured: a board in memory, as the simulator's.
  const std::string folder = kPersistentFolder;
  std::unique_ptr<sky::sdk::LeaderboardBackend> backend;
  if (deployment->leaderboardUrl.empty())
    backend = std::make_unique<sky::sdk::FileLeaderboardBackend>();
  else
    backend = std::make_unique<sky::sdk::FetchLeaderboardBackend>(deployment->leaderboardUrl,
                                                                  folder + "/" + sky::sdk::DeviceSecret::kFileName);
  auto* client = scene.AddService(std::make_unique<sky::sdk::LeaderboardClient>(
      std::move(backend), scene.mainThread(), [reachability] { return reachability->reachable(); }));
  // A board that re-runs uploads takes the best run's recording kept beside the saves.
  client->SetBestRunFile(sky::BestRunPath(folder + "/prefs.json"));
  // A record the server has not confirmed waits in the saves (IndexedDB) and is sent again once
  // the browser is online, in this visit or a later one.
  if (auto* prefs = scene.GetService<sky::PrefsStore>())
    client->KeepPendingUploads(*prefs, [&scene] { return scene.time().unscaledTime; });

  auto* analytics = scene.AddService(std::make_unique<sky::sdk::AnalyticsClient>(folder + "/analytics-queue.jsonl"));
  if (!deployment->analyticsEndpoint.empty()) {
    auto sink = std::make_unique<sky::sdk::FetchAnalyticsSink>(deployment->analyticsEndpoint, scene.mainThread());
    sink->SetOnDelivered([analytics] { analytics->Pump(); });
    analytics->AddSink(std::move(sink));
  }
  sky::sdk::Analytics::Install(analytics);
  return true;
}

bool BrowserOnline() { return sky::sdk::FetchTransport::BrowserOnline(); }

void SetReachable(sky::Scene& scene, bool online) {
  using Status = sky::sdk::NetworkReachability::Status;
  if (auto* reachability = scene.GetService<sky::sdk::NetworkReachability>())
    reachability->Set(online ? Status::ReachableViaLocalAreaNetwork : Status::NotReachable);
}

std::optional<bool> BrowserOnlineChange(sky::Scene& scene) {
  const auto* reachability = scene.GetService<sky::sdk::NetworkReachability>();
  const bool online = BrowserOnline();
  if (!reachability || reachability->reachable() == online) return std::nullopt;
  return online;
}

}  // namespace web
