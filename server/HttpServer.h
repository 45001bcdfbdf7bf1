#pragma once
// The HTTP side of the service: cpp-httplib's server with its thread pool, handing every request
// to the ServiceRouter and turning the router's answer into the HTTP answer.
#include <atomic>
#include <memory>

#include "server/ServerSettings.h"
#include "server/ServiceRouter.h"

namespace httplib {
class Server;
}

namespace skyserver {

class HttpServer {
 public:
  HttpServer(ServiceRouter& router, const HttpSettings& settings);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  /// Binds the listening socket; returns the port (the chosen one for port 0). Throws
  /// std::runtime_error when the address cannot be bound.
  int Bind();
  /// Serves until Stop; returns at once when Stop came first.
  void Run();
  /// Callable from any thread, before, during or after Run.
  void Stop();

 private:
  ServiceRouter& router_;
  HttpSettings settings_;
  std::unique_ptr<httplib::Server> server_;
  int listenSocket_ = -1;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> runStarted_{false};
  std::atomic<bool> runFinished_{false};
  std::atomic<bool> stopCalled_{false};  ///< the library's stop() must run only once
};

}  // namespace skyserver
