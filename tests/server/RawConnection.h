#pragma once
// A client socket that sends exactly the bytes it is given, from a chosen loopback address
// (all of 127.0.0.0/8 reaches the local machine, so a test can play several clients), and reads
// answers with Beast's parser. Every wait is bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>

namespace skyserver::test {

using HttpAnswer = boost::beast::http::response<boost::beast::http::string_body>;

class RawConnection {
 public:
  RawConnection(const std::string& fromAddress, int port) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, fromAddress.c_str(), &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    timeval sendTimeout{3, 0};
    setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(socket_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
      ::close(socket_);
      socket_ = -1;
    }
  }
  ~RawConnection() {
    if (socket_ >= 0) ::close(socket_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return socket_ >= 0; }
  std::size_t sent() const { return sent_; }

  /// False once the server has closed or reset the connection (or a send stalls for 3 s).
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t count = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (count <= 0) return false;
      sent_ += static_cast<std::size_t>(count);
      bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
  }

  /// The next whole answer, or nothing when none came within the time or the connection ended.
  std::optional<HttpAnswer> ReadAnswer(int timeoutMs = 5000, bool toHead = false) {
    boost::beast::http::response_parser<boost::beast::http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    parser.eager(true);
    if (toHead) parser.skip(true);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
      if (!received_.empty()) {
        boost::system::error_code error;
        const std::size_t used =
            parser.put(boost::asio::buffer(received_.data(), received_.size()), error);
        received_.erase(0, used);
        if (parser.is_done()) return parser.release();
        if (error && error != boost::beast::http::error::need_more) return std::nullopt;
      }
      if (!Receive(deadline)) return std::nullopt;
    }
  }

  /// True when the server closes the connection within the time (what it sends is dropped).
  bool ClosedByServer(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Receive(deadline)) received_.clear();
    return ended_;
  }

 private:
  using Clock = std::chrono::steady_clock;

  /// Reads what is there; false on end of stream, error or deadline.
  bool Receive(Clock::time_point deadline) {
    if (socket_ < 0 || ended_) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd ready{socket_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[16384];
    const ssize_t count = ::recv(socket_, buffer, sizeof buffer, 0);
    if (count <= 0) {
      ended_ = true;  // orderly close or reset
      return false;
    }
    received_.append(buffer, static_cast<std::size_t>(count));
    return true;
  }

  int socket_ = -1;
  std::size_t sent_ = 0;
  bool ended_ = false;
  std::string received_;
};

}  // namespace skyserver::test
