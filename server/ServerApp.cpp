#include "server/ServerApp.h"

#include "server/SqliteLeaderboardStore.h"

namespace skyserver {

ServerApp::ServerApp(const ServerSettings& settings)
    : database_(std::make_unique<Database>(settings.database)),
      boards_(std::make_unique<SqliteLeaderboardStore>(*database_)),
      events_(std::make_unique<EventStore>(*database_)) {
  if (!settings.webFolder.empty()) web_ = std::make_unique<StaticFiles>(settings.webFolder);
  router_ = std::make_unique<ServiceRouter>(*boards_, *events_, web_.get(),
                                            database_->instanceId(), settings.router);
  http_ = std::make_unique<HttpServer>(*router_, settings.http);
}

ServerApp::~ServerApp() { Stop(); }

int ServerApp::Start() {
  const int port = http_->Bind();
  thread_ = std::thread([this] { http_->Run(); });
  return port;
}

void ServerApp::Stop() {
  http_->Stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace skyserver
