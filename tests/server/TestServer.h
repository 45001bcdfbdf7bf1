#pragma once
// The real service started in this process on a free loopback port, with its database in a
// temporary folder, and a client to talk to it over HTTP.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "sdk/net/HttpTransport.h"
#include "server/ServerApp.h"
#include "tests/server/TempFolder.h"

namespace skyserver::test {

/// A valid public key: 64 copies of the digit.
inline std::string Key(char digit = 'a') { return std::string(64, digit); }

class TestServer {
 public:
  explicit TestServer(ServerSettings settings = DefaultSettings()) {
    settings.http.host = "127.0.0.1";
    settings.http.port = 0;
    if (settings.database.path == DatabaseSettings().path) {
      settings.database.path = folder_.File("board.db");
    }
    app_ = std::make_unique<ServerApp>(settings);
    port_ = app_->Start();
  }

  static ServerSettings DefaultSettings() {
    ServerSettings settings;
    settings.http.threads = 16;
    settings.http.accessLog.clear();  // tests read answers, not the log
    // Most tests add many names from loopback; the test of that limit sets its own.
    settings.router.newNamesPerAddress = {0, 1};
    // Re-runs share the machine with the other tests: at a lower priority they would wait behind
    // them, past the clients' time-outs.
    settings.verifier.niceness = 0;
    return settings;
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::string EntriesUrl(const std::string& key = Key()) const {
    return Url("/v1/leaderboards/" + key + "/entries");
  }

  sky::sdk::HttpResult Upload(const std::string& name, long long score, const std::string& device,
                              const std::string& key = Key()) const {
    const std::string body = nlohmann::json{{"name", name}, {"score", score}, {"device", device}}.dump();
    return client.PostJson(EntriesUrl(key), body);
  }

  ServerApp& app() { return *app_; }
  int port() const { return port_; }

  sky::sdk::HttpTransport client;

 private:
  TempFolder folder_;
  std::unique_ptr<ServerApp> app_;
  int port_ = 0;
};

}  // namespace skyserver::test
