#pragma once
// A tiny HTTP server on a free loopback port that answers what the test tells it to (garbage,
// wrong statuses, slow answers) and records every request, for the network back ends' failure
// paths. The real skyhop-server covers the good paths.
#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sky::sdk::test {

class ScriptedHttpServer {
 public:
  struct Seen {
    std::string method;
    std::string path;
    std::string body;
    std::string ifNoneMatch;  ///< the If-None-Match header, "" when absent
  };
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit ScriptedHttpServer(Handler handler) : handler_(std::move(handler)) {
    const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        seen_.push_back({request.method, request.path, request.body, request.get_header_value("If-None-Match")});
      }
      handler_(request, response);
    };
    server_.Get(".*", answer);
    server_.Post(".*", answer);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("no loopback port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ScriptedHttpServer() {
    server_.stop();
    thread_.join();
  }
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Seen> requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  Handler handler_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
};

}  // namespace sky::sdk::test
