#pragma once
// The HTTP side of the service: Asio sockets served by a few threads without blocking, Beast's
// parser with hard limits, a cap on open connections in total and per client address, and a
// pool of workers for the requests that wait for the disk. Every request goes to the
// ServiceRouter; each answered one gets a line in the access log.
#include <memory>

#include "server/ServerSettings.h"
#include "server/ServiceRouter.h"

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
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace skyserver
