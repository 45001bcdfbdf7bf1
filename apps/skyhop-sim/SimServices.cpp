// The SDK back ends the simulator gives a scene: the leaderboard (a file or memory board), the
// platform's network reachability (--offline), and analytics delivered to the trace.
#include <memory>

#include "apps/skyhop-sim/Simulator.h"
#include "engine/core/Scene.h"
#include "sdk/ads/NetworkReachability.h"
#include "sdk/analytics/Analytics.h"
#include "sdk/analytics/TraceAnalyticsSink.h"
#include "sdk/leaderboard/FileLeaderboardBackend.h"
#include "sdk/leaderboard/LeaderboardClient.h"

namespace sim {

bool InstallSimServices(sky::Scene& scene, const SimOptions& options, std::string& error) {
  auto* reachability = scene.AddService(std::make_unique<sky::sdk::NetworkReachability>());
  if (options.offline) reachability->Set(sky::sdk::NetworkReachability::Status::NotReachable);

  if (!options.leaderboardUrl.empty()) {
    error = "--leaderboard-url: this build has no HTTP leaderboard back end yet; use --leaderboard FILE";
    return false;
  }
  auto board = std::make_unique<sky::sdk::FileLeaderboardBackend>();
  if (!options.leaderboardFile.empty() && !board->Open(options.leaderboardFile, error)) {
    error = "--leaderboard " + error;
    return false;
  }
  scene.AddService(std::make_unique<sky::sdk::LeaderboardClient>(
      std::move(board), scene.mainThread(), [reachability] { return reachability->reachable(); }));

  // The queue stays in memory: the trace takes every event as it is logged.
  auto* analytics = scene.AddService(std::make_unique<sky::sdk::AnalyticsClient>());
  analytics->AddSink(std::make_unique<sky::sdk::TraceAnalyticsSink>());
  sky::sdk::Analytics::Install(analytics);
  return true;
}

}  // namespace sim
