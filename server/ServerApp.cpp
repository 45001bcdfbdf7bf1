#include "server/ServerApp.h"

namespace skyserver {

ServerApp::ServerApp(const ServerSettings& settings)
    : stores_(StoreSet::Open(settings.database)) {
  if (!settings.webFolder.empty()) web_ = std::make_unique<StaticFiles>(settings.webFolder);
  router_ = std::make_unique<ServiceRouter>(*stores_.boards, *stores_.events, web_.get(),
                                            stores_.boards->instanceId(), settings.router);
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
