// The SDK back ends the simulator gives a scene: the leaderboard (a file or memory board, or
// skyhop-server over HTTP), the platform's network reachability (--offline), and analytics
// delivered to the trace (and to the deployment's analytics endpoint, with --settings).
//
// Network completions stay reproducible: the HTTP leaderboard completes every request at the
// frame after it was made, the frame waiting for the answer (at most the request's time-outs),
// so the trace's leaderboard lines come at the same frames whatever the network's speed; pending
// uploads are sent again on the frame clock (game seconds). The
// analytics endpoint's deliveries are not waited for and are not traced; only the sink's warning
// when it cannot deliver shows, as a log line at the frame it arrives.
#include <memory>
#include <random>

#include "apps/skyhop-sim/Simulator.h"
#include "engine/core/Scene.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneSettings.h"
#include "sdk/ads/NetworkReachability.h"
#include "sdk/analytics/Analytics.h"
#ifndef __EMSCRIPTEN__
#include "sdk/analytics/HttpAnalyticsSink.h"
#include "sdk/leaderboard/HttpLeaderboardBackend.h"
#endif
#include "sdk/analytics/TraceAnalyticsSink.h"
#include "engine/replay/BestRun.h"
#include "sdk/leaderboard/DeviceSecret.h"
#include "sdk/leaderboard/FileLeaderboardBackend.h"
#include "sdk/leaderboard/LeaderboardClient.h"
#include "sdk/settings/DeploymentSettings.h"

namespace sim {

namespace {
/// Keeps the pending runs' random source apart from the game's, which --seed also seeds.
constexpr std::uint64_t kPendingRunSalt = 0x9e3779b97f4a7c15ull;

/// The secret's file: --device-secret, else next to --prefs; empty without either (the run's
/// store is temporary, so its device is too).
std::string DeviceSecretFile(const SimOptions& options) {
  if (!options.deviceSecret.empty()) return options.deviceSecret;
  if (!options.prefs.empty()) return sky::sdk::DeviceSecret::DefaultFileFor(options.prefs).string();
  return {};
}
}  // namespace

bool InstallSimServices(sky::Scene& scene, const SimOptions& options, std::string& error) {
  auto* reachability = scene.AddService(std::make_unique<sky::sdk::NetworkReachability>());
  if (options.offline) reachability->Set(sky::sdk::NetworkReachability::Status::NotReachable);

  sky::sdk::DeploymentSettings* deployment = nullptr;
  if (!options.settings.empty()) {
    auto loaded = std::make_unique<sky::sdk::DeploymentSettings>();
    if (!sky::sdk::DeploymentSettings::Load(options.settings, *loaded, error)) {
      error = "--settings " + error;
      return false;
    }
    deployment = scene.AddService(std::move(loaded));
  }

  // --leaderboard-url, else the deployment's server unless --leaderboard names a file.
  std::string url = options.leaderboardUrl;
  if (url.empty() && deployment && options.leaderboardFile.empty()) url = deployment->leaderboardUrl;
  std::unique_ptr<sky::sdk::LeaderboardBackend> backend;
  const std::string secretFile = DeviceSecretFile(options);
  const std::string caFile = !options.caFile.empty() ? options.caFile : deployment ? deployment->tlsCaFile : "";
  if (!url.empty()) {
#ifdef __EMSCRIPTEN__
    // A reproducible run waits for each answer at the next frame, which the one thread of the
    // WebAssembly build cannot do.
    error = (options.leaderboardUrl.empty() ? "--settings leaderboardUrl" : "--leaderboard-url") +
            std::string(": the WebAssembly simulator has no network; use --leaderboard FILE");
    return false;
#else
    if (!sky::sdk::HttpLeaderboardBackend::CheckBaseUrl(url, error)) {
      error = (options.leaderboardUrl.empty() ? "--settings leaderboardUrl: " : "--leaderboard-url: ") + error;
      return false;
    }
    auto http = std::make_unique<sky::sdk::HttpLeaderboardBackend>(url, secretFile);
    http->completeAtNextFrame = options.waitForNetwork;
    http->caFile = caFile;
    backend = std::move(http);
#endif
  } else {
    auto board = std::make_unique<sky::sdk::FileLeaderboardBackend>();
    if (!options.leaderboardFile.empty() && !board->Open(options.leaderboardFile, error)) {
      error = "--leaderboard " + error;
      return false;
    }
    backend = std::move(board);
  }
  auto* client = scene.AddService(std::make_unique<sky::sdk::LeaderboardClient>(
      std::move(backend), scene.mainThread(), [reachability] { return reachability->reachable(); }));
  if (!url.empty() && secretFile.empty()) client->SetDeviceSecret(sky::sdk::DeviceSecret::Generate());
  // Online, an upload carries the best run kept beside the saves, for a board that re-runs it.
  if (!url.empty() && !options.prefs.empty()) client->SetBestRunFile(sky::BestRunPath(options.prefs));
  // Pending uploads wait in the run's saves and are sent again on the frame clock; their runs
  // come from --seed, so a seeded run's trace repeats exactly.
  if (auto* prefs = scene.GetService<sky::PrefsStore>()) {
    auto runs = std::make_shared<std::mt19937_64>(options.seed ^ kPendingRunSalt);
    client->KeepPendingUploads(*prefs, [&scene] { return scene.time().unscaledTime; }, [runs] { return (*runs)(); });
  }

  // The queue stays in memory: the trace takes every event as it is logged.
  auto* analytics = scene.AddService(std::make_unique<sky::sdk::AnalyticsClient>());
  analytics->AddSink(std::make_unique<sky::sdk::TraceAnalyticsSink>());
#ifndef __EMSCRIPTEN__
  if (deployment && !deployment->analyticsEndpoint.empty() && !options.offline) {
    auto http = std::make_unique<sky::sdk::HttpAnalyticsSink>(deployment->analyticsEndpoint, scene.mainThread());
    http->caFile = caFile;
    http->SetOnDelivered([analytics] { analytics->Pump(); });
    analytics->AddSink(std::move(http));
  }
#endif
  sky::sdk::Analytics::Install(analytics);
  return true;
}

bool LoadSceneWithSettings(sky::Scene& scene, const std::string& path, std::string& error) {
  const auto* deployment = scene.GetService<sky::sdk::DeploymentSettings>();
  sky::LoadResult loaded;
  if (!deployment) {
    loaded = sky::SceneLoader::LoadFile(scene, path);
  } else {
    // The settings go into the file's text before anything is built, so that even a
    // component's creation step sees the deployment's values.
    std::string text;
    nlohmann::json root;
    if (!sky::ReadFileCapped(path, sky::SceneLoader::kMaxFileBytes, text, error) ||
        !sky::ParseJsonText(text, root, error)) {
      error = path + ": " + error;
      return false;
    }
    if (root.is_object()) deployment->ApplyTo(root["settings"]);
    loaded = sky::SceneLoader::LoadText(scene, root.dump(), path, false);
  }
  if (!loaded) error = loaded.error;
  return loaded.ok;
}

}  // namespace sim
