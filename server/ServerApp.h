#pragma once
// The whole service assembled from its settings: database, stores, web folder, router and HTTP
// server. main() runs it in the foreground; tests start it in the background on port 0.
#include <memory>
#include <thread>

#include "server/Database.h"
#include "server/EventStore.h"
#include "server/HttpServer.h"
#include "server/LeaderboardStore.h"
#include "server/ServerSettings.h"
#include "server/ServiceRouter.h"
#include "server/StaticFiles.h"
#include "server/StoreSet.h"

namespace skyserver {

class ServerApp {
 public:
  /// Opens (or creates) the database and checks the web folder and, when boards verify, their
  /// courses and the simulator; throws std::runtime_error with the reason when any fails.
  explicit ServerApp(const ServerSettings& settings);
  ~ServerApp();
  ServerApp(const ServerApp&) = delete;
  ServerApp& operator=(const ServerApp&) = delete;

  /// Binds and returns the port.
  int Bind() { return http_->Bind(); }
  /// Serves in this thread until Stop.
  void Run() { http_->Run(); }
  /// Binds and serves on a background thread; returns the port once requests are accepted.
  int Start();
  void Stop();

  /// The SQLite file (only when the database setting is a file path).
  Database& database() { return *stores_.sqlite; }
  EventStore& events() { return *stores_.events; }
  LeaderboardStore& leaderboards() { return *stores_.boards; }

 private:
  StoreSet stores_;
  std::unique_ptr<StaticFiles> web_;
  std::string scratchFolder_;  ///< made here for the re-runs' files; removed at the end
  std::unique_ptr<ReplayVerifier> verifier_;
  std::unique_ptr<ServiceRouter> router_;
  std::unique_ptr<HttpServer> http_;
  std::thread thread_;
};

}  // namespace skyserver
