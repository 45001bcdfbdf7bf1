#include "server/HttpServer.h"

#include <sys/socket.h>

#include <httplib.h>

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "server/Validation.h"

namespace skyserver {
namespace {

/// Errors that cpp-httplib answers by itself (before any route runs) get a JSON body too.
const char* ReasonFor(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 413: return "body larger than 16 KB";
    case 414: return "request line too long";
    case 416: return "range not satisfiable";
    case 500: return "internal error";
    default: return "request failed";
  }
}

}  // namespace

HttpServer::HttpServer(ServiceRouter& router, const HttpSettings& settings)
    : router_(router), settings_(settings), server_(std::make_unique<httplib::Server>()) {
  const auto threads = static_cast<std::size_t>(settings_.threads);
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_->set_keep_alive_timeout(settings_.keepAliveSeconds);
  server_->set_keep_alive_max_count(static_cast<std::size_t>(settings_.keepAliveMaxRequests));
  server_->set_read_timeout(settings_.readTimeoutSeconds, 0);
  server_->set_payload_max_length(kMaxBodyBytes);
  server_->set_tcp_nodelay(true);
  // The library's default adds SO_REUSEPORT, which would let a second server on the same port
  // silently take half of the connections; plain SO_REUSEADDR only allows a quick restart.
  server_->set_socket_options([this](int socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listenSocket_ = socket;
  });

  const auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
    ApiRequest api;
    api.method = request.method;
    api.path = request.path;
    api.body = request.body;
    api.remoteAddress = request.remote_addr;
    api.ifNoneMatch = request.get_header_value("If-None-Match");
    ApiResponse answer = router_.Handle(api);
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    if (!answer.contentType.empty()) response.set_content(answer.body, answer.contentType);
  };
  const std::string anyPath = ".*";
  server_->Get(anyPath, dispatch);
  server_->Post(anyPath, dispatch);
  server_->Put(anyPath, dispatch);
  server_->Patch(anyPath, dispatch);
  server_->Delete(anyPath, dispatch);
  server_->Options(anyPath, dispatch);

  server_->set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        response.set_content(nlohmann::json{{"error", ReasonFor(response.status)}}.dump(),
                             "application/json");
        return httplib::Server::HandlerResponse::Handled;
      }));
  server_->set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        response.status = 500;
        response.set_content(R"({"error":"internal error"})", "application/json");
      });
}

HttpServer::~HttpServer() { Stop(); }

int HttpServer::Bind() {
  int port = settings_.port;
  if (port == 0) {
    port = server_->bind_to_any_port(settings_.host);
  } else if (!server_->bind_to_port(settings_.host, port)) {
    port = -1;
  }
  if (port <= 0) {
    throw std::runtime_error("cannot listen on " + settings_.host + ":" +
                             std::to_string(settings_.port));
  }
  // The library listens with a backlog of 5; Linux lets a second listen() raise it, so a burst
  // of new connections is queued instead of dropped and retried a second later.
  if (listenSocket_ >= 0) ::listen(listenSocket_, settings_.listenBacklog);
  return port;
}

void HttpServer::Run() {
  runStarted_ = true;
  if (!stopRequested_) server_->listen_after_bind();
  runFinished_ = true;
}

void HttpServer::Stop() {
  stopRequested_ = true;
  // stop() only acts once the listening loop runs, so wait for it to start or to end.
  while (runStarted_ && !runFinished_) {
    if (server_->is_running()) {
      if (!stopCalled_.exchange(true)) server_->stop();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace skyserver
