// The transport over TLS against an HTTPS server of the test's own, with a CA and a server
// certificate the test makes: only a certificate that chains to the given CA and names the
// URL's host carries a request, and a refused one is never tried again over plain http.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>

#include "sdk/net/HttpTransport.h"
#include "tests/sdk/TestCertificates.h"

namespace sky::sdk {
namespace {

// The order of the members matters: the server is built from the certificates and its handler uses
// the counter, so both must be declared before it. They are then also destroyed after it.
class HttpsTransportTest : public ::testing::Test {
 protected:
  test::TestCertificates certificates_;
  std::atomic<int> requests_{0};
  test::TestHttpsServer server_{certificates_, [this](const httplib::Request& request, httplib::Response& response) {
                                  ++requests_;
                                  // The space is added even without a body, which is why the GET
                                  // below expects "GET " with a trailing space.
                                  response.set_content(request.method + " " + request.body, "text/plain");
                                }};
};

TEST_F(HttpsTransportTest, ACertificateFromTheGivenCaForTheUrlsHostCarriesTheRequest) {
  HttpTransport transport;
  transport.caFile = certificates_.caFile();
  const HttpResult got = transport.Get(server_.Url() + "/board");
  ASSERT_TRUE(got.IsSuccess()) << got.error;
  EXPECT_EQ(got.body, "GET ");
  const HttpResult posted = transport.PostJson(server_.Url() + "/entries", R"({"name":"ann"})");
  ASSERT_TRUE(posted.IsSuccess()) << posted.error;
  EXPECT_EQ(posted.body, R"(POST {"name":"ann"})");
  EXPECT_EQ(requests_, 2);
}

TEST_F(HttpsTransportTest, AnyOtherCertificateFailsTheRequestBeforeItIsSent) {
  struct Case {
    const char* what;
    std::string url;
    std::string caFile;
    std::string error;
  };
  // The first two rows each get one thing wrong: the right CA with a host the certificate does not
  // name, then the right host with another CA. An empty caFile means the system's store, but a
  // path that cannot be read is an error and does not fall back to that store.
  const Case cases[] = {
      {"a host the certificate does not name", server_.UrlByAddress(), certificates_.caFile(),
       "the server's certificate is not for 127.0.0.1"},
      {"a CA that did not sign it", server_.Url(), certificates_.otherCaFile(),
       "the server's certificate is not trusted: unable to get local issuer certificate"},
      {"the system's store, which does not know the test's CA", server_.Url(), "",
       "the server's certificate is not trusted: unable to get local issuer certificate"},
      {"a CA file that is not there", server_.Url(), certificates_.caFile() + ".missing",
       "the CA file " + certificates_.caFile() + ".missing cannot be read as PEM certificates"},
  };
  for (const Case& c : cases) {
    HttpTransport transport;
    transport.caFile = c.caFile;
    const HttpResult got = transport.PostJson(c.url + "/entries", R"({"device":"secret"})");
    EXPECT_FALSE(got.ok) << c.what;
    // Status 0 shows that the failure came from the connection and not from an answer of the
    // server.
    EXPECT_EQ(got.status, 0) << c.what;
    EXPECT_EQ(got.error, c.error) << c.what;
  }
  // Checked once after the loop, so it covers all four rows: a single request that got through in
  // any of them would show here.
  EXPECT_EQ(requests_, 0) << "no request reached the server";
}

// The server speaks only plain http, so the TLS handshake cannot succeed. A transport that fell
// back to http would reach a working server and be counted.
TEST(HttpsFallbackTest, AnHttpsUrlToAPlainServerFailsAndSendsNothingInTheClear) {
  std::atomic<int> requests{0};
  httplib::Server plain;
  // The pattern matches a POST to any path, so a fallback request would be counted whatever target
  // it used.
  plain.Post(".*", [&](const httplib::Request&, httplib::Response& response) {
    ++requests;
    response.set_content("{}", "application/json");
  });
  const int port = plain.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread thread([&] { plain.listen_after_bind(); });
  while (!plain.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  HttpTransport transport;
  // Bounds the wait in case the plain server leaves the handshake unanswered.
  transport.readTimeoutMs = 2000;
  const HttpResult got = transport.PostJson("https://localhost:" + std::to_string(port) + "/entries", R"({"device":"secret"})");
  // The server is stopped and its thread joined before the checks, so the count is final. The
  // thread also refers to locals of this test and must end before they do.
  plain.stop();
  thread.join();
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.error, "no TLS connection with localhost");
  EXPECT_EQ(requests, 0);
}

}  // namespace
}  // namespace sky::sdk
