// The transport against a small HTTP server in this process on a free loopback port.
#include "sdk/net/HttpTransport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace sky::sdk {
namespace {

/// A loopback port that was just bound and released, so connecting to it is refused.
int FreedPort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero from the initialiser, which asks the system to pick a free one.
  // getsockname then reads back which one it was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // If either call fails the port stays 0, which the caller catches with its ASSERT_GT.
  if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(socket);
  return port;
}

// Each test gets its own server, listening on a second thread. The handlers run outside the test's
// thread, hence the atomic counter, and only the two /echo handlers raise it.
class HttpTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Get("/echo", [this](const httplib::Request& request, httplib::Response& response) {
      ++requests_;
      response.set_header("X-Answer", "yes");
      response.set_content("GET " + request.get_header_value("X-Test"), "text/plain");
    });
    server_.Post("/echo", [this](const httplib::Request& request, httplib::Response& response) {
      ++requests_;
      // Sends the content type back with the body, so the test can see which header PostJson set.
      response.set_content(request.get_header_value("Content-Type") + " " + request.body,
                           "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content(R"({"error":"not found"})", "application/json");
    });
    // The whole body is known before it is sent, so the answer states its length up front. This is
    // the counterpart of /chunked.
    server_.Get("/sized", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(std::string(std::stoul(request.get_param_value("n")), 'x'),
                           "text/plain");
    });
    // A chunked answer carries no Content-Length, so a client learns its size only by counting
    // what arrives.
    server_.Get("/chunked", [](const httplib::Request& request, httplib::Response& response) {
      const std::size_t total = std::stoul(request.get_param_value("n"));
      // The provider is called again and again until done(), and sent keeps the progress between
      // calls. For n=10001 the pieces are 4096, 4096 and 1809 bytes. For n=0 nothing is written
      // and done() follows at once.
      response.set_chunked_content_provider(
          "text/plain", [total, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
            const std::size_t piece = std::min<std::size_t>(4096, total - sent);
            if (piece > 0) {
              sink.write(std::string(piece, 'y').data(), piece);
              sent += piece;
            }
            if (sent >= total) sink.done();
            return true;
          });
    });
    // The delay must stay well above both the 200 ms read timeout and the 1200 ms limit of the
    // timeout test, or that test would prove nothing.
    server_.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      response.set_content("late", "text/plain");
    });
    // Binding comes before the thread starts, so the port is known by the time a test builds a
    // URL.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    // listen_after_bind blocks until the server is stopped, so it needs its own thread. The wait
    // that follows keeps the test from going on before the server runs.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    // stop() makes the listening call return, and without that join() would wait for ever. The
    // thread is not joinable if SetUp gave up before starting it.
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> requests_{0};
};

TEST_F(HttpTransportTest, GetAndPostCarryHeadersAndBodies) {
  HttpTransport transport;
  const HttpResult get = transport.Get(Url("/echo"), {{"X-Test", "hello"}});
  ASSERT_TRUE(get.IsSuccess()) << get.error;
  EXPECT_EQ(get.status, 200);
  EXPECT_EQ(get.body, "GET hello");
  // Header names are matched without regard to case, and an absent header gives a null pointer, so
  // check before dereferencing.
  ASSERT_NE(get.FindHeader("x-answer"), nullptr);
  EXPECT_EQ(*get.FindHeader("X-ANSWER"), "yes");
  EXPECT_EQ(get.FindHeader("X-Absent"), nullptr);

  const HttpResult post = transport.PostJson(Url("/echo"), R"({"a":1})");
  ASSERT_TRUE(post.IsSuccess()) << post.error;
  EXPECT_EQ(post.body, R"(application/json {"a":1})");
}

TEST_F(HttpTransportTest, AnErrorStatusIsAnAnswerNotAFailure) {
  // ok says that an answer arrived, while IsSuccess() also looks at the status. A 404 therefore
  // has ok set and keeps its body.
  const HttpResult result = HttpTransport().Get(Url("/missing"));
  EXPECT_TRUE(result.ok);
  EXPECT_FALSE(result.IsSuccess());
  EXPECT_EQ(result.status, 404);
  EXPECT_EQ(result.body, R"({"error":"not found"})");
}

TEST_F(HttpTransportTest, AnswersAboveTheCapAreCutOff) {
  HttpTransport transport;
  transport.maxResponseBytes = 10000;
  // One path states its length and the other does not, and the cap has to hold for both.
  for (const char* path : {"/sized", "/chunked"}) {
    const HttpResult exact = transport.Get(Url(std::string(path) + "?n=10000"));
    ASSERT_TRUE(exact.IsSuccess()) << path << " " << exact.error;
    EXPECT_EQ(exact.body.size(), 10000u) << path;

    // The cap is inclusive: 10000 bytes pass and 10001 fail. A failed answer has status 0 and an
    // empty body, so a caller never gets the first part of a longer one.
    const HttpResult over = transport.Get(Url(std::string(path) + "?n=10001"));
    EXPECT_FALSE(over.ok) << path;
    EXPECT_EQ(over.status, 0) << path;
    EXPECT_TRUE(over.body.empty()) << path;
    EXPECT_NE(over.error.find("larger than 10000"), std::string::npos) << over.error;
  }
  // The default cap is 1 MB.
  EXPECT_EQ(HttpTransport().maxResponseBytes, 1u << 20);
  EXPECT_FALSE(HttpTransport().Get(Url("/chunked?n=2000000")).ok);
}

TEST_F(HttpTransportTest, ReadTimeoutEndsAStalledRequest) {
  HttpTransport transport;
  transport.readTimeoutMs = 200;
  const auto start = std::chrono::steady_clock::now();
  const HttpResult result = transport.Get(Url("/slow"));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.empty());
  // The limit lies between the 200 ms timeout and the server's 1500 ms, so passing shows that the
  // client gave up and did not wait for the late answer.
  EXPECT_LT(elapsed, std::chrono::milliseconds(1200));
}

TEST_F(HttpTransportTest, FailuresSendNothingOrReportTheConnection) {
  HttpTransport transport;
  const HttpResult badUrl = transport.Get("https://127.0.0.1/echo");
  EXPECT_FALSE(badUrl.ok);
  EXPECT_FALSE(badUrl.error.empty());

  // A line break in a header value would start a header line of its own. The call must fail, and
  // the counter still at 0 shows that the request never reached /echo.
  const HttpResult injected = transport.Get(Url("/echo"), {{"X-Test", "a\r\nX-Evil: 1"}});
  EXPECT_FALSE(injected.ok);
  EXPECT_EQ(requests_.load(), 0);

  // A port nobody listens on any more.
  const int port = FreedPort();
  ASSERT_GT(port, 0);
  const HttpResult refused =
      transport.Get("http://127.0.0.1:" + std::to_string(port) + "/echo");
  EXPECT_FALSE(refused.ok);
  // Status 0 marks a request that got no HTTP answer, and the reason is in error.
  EXPECT_EQ(refused.status, 0);
  EXPECT_FALSE(refused.error.empty());
}

}  // namespace
}  // namespace sky::sdk
