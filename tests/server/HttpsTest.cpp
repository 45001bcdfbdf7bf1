// HTTPS served by skyhop-server itself, with a CA and certificates the test makes with the
// openssl tool, and client addresses named by a trusted proxy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <nlohmann/json.hpp>

#include "tests/server/ChildServer.h"
#include "tests/server/RawConnection.h"
#include "tests/server/TempFolder.h"

namespace skyserver {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using test::ChildServer;
using test::RawConnection;
using test::TempFolder;

const std::string kEntriesPath = "/v1/leaderboards/" + std::string(64, 'd') + "/entries";

/// Runs an openssl command line in the folder; true when it succeeded.
bool OpenSsl(const TempFolder& folder, const std::string& arguments) {
  const std::string command =
      "cd '" + folder.path().string() + "' && openssl " + arguments + " > /dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

/// A CA ("name.pem", "name.key") and, when server is set, a certificate it signed for localhost
/// and 127.0.0.1 ("name-server.pem", "name-server.key").
bool MakeCa(const TempFolder& folder, const std::string& name) {
  const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  std::ofstream(folder.path() / "server.ext")
      << "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
         "extendedKeyUsage=serverAuth\n";
  return OpenSsl(folder, "req -x509 " + ec + " -keyout " + name + ".key -out " + name +
                             ".pem -days 2 -subj '/CN=Skyhop test CA " + name + "'") &&
         OpenSsl(folder, "req " + ec + " -keyout " + name + "-server.key -out " + name +
                             "-server.csr -subj /CN=localhost") &&
         OpenSsl(folder, "x509 -req -in " + name + "-server.csr -CA " + name + ".pem -CAkey " +
                             name + ".key -CAcreateserial -out " + name +
                             "-server.pem -days 2 -extfile server.ext");
}

struct HttpsAnswer {
  std::string error;  ///< empty when an answer came
  unsigned status = 0;
  std::string body;
};

/// One request over HTTPS, trusting only caFile and expecting the certificate to name host.
HttpsAnswer HttpsRequest(int port, const std::string& caFile, const std::string& host,
                         http::verb method, const std::string& body = {}) {
  asio::io_context io;
  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.load_verify_file(caFile);
  tls.set_verify_mode(asio::ssl::verify_peer);
  beast::ssl_stream<beast::tcp_stream> stream(io, tls);
  SSL_set_tlsext_host_name(stream.native_handle(), host.c_str());
  stream.set_verify_callback(asio::ssl::host_name_verification(host));
  beast::error_code error;
  beast::get_lowest_layer(stream).connect(
      asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)),
      error);
  if (!error) stream.handshake(asio::ssl::stream_base::client, error);
  if (error) return {"handshake: " + error.message()};
  http::request<http::string_body> request(method, kEntriesPath, 11);
  request.set(http::field::host, host);
  if (!body.empty()) {
    request.set(http::field::content_type, "application/json");
    request.body() = body;
    request.prepare_payload();
  }
  http::write(stream, request, error);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  if (!error) http::read(stream, buffer, response, error);
  if (error) return {"exchange: " + error.message()};
  return {"", response.result_int(), response.body()};
}

TEST(HttpsTest, ATrustedCertificateServesTheApiAndAnythingElseIsRefused) {
  TempFolder temp;
  ASSERT_TRUE(MakeCa(temp, "good") && MakeCa(temp, "other")) << "the openssl tool failed";
  ChildServer server({"--db", temp.File("tls.db"), "--access-log", "off", "--tls-cert",
                      temp.File("good-server.pem"), "--tls-key", temp.File("good-server.key")});
  ASSERT_GT(server.port(), 0) << server.firstLine();
  const std::string upload = nlohmann::json{{"name", "Ana"}, {"score", 42},
                                            {"device", "tls-device-0123456789"}}.dump();

  for (const std::string host : {"localhost", "127.0.0.1"}) {
    const HttpsAnswer fetched = HttpsRequest(server.port(), temp.File("good.pem"), host, http::verb::get);
    EXPECT_EQ(fetched.error, "") << host;
    EXPECT_EQ(fetched.status, 200u) << host;
  }
  const HttpsAnswer posted =
      HttpsRequest(server.port(), temp.File("good.pem"), "localhost", http::verb::post, upload);
  ASSERT_EQ(posted.status, 200u) << posted.error << posted.body;

  // A certificate for another name, or from a CA the client does not trust, is refused.
  EXPECT_NE(HttpsRequest(server.port(), temp.File("good.pem"), "skyhop.example", http::verb::get).error, "");
  EXPECT_NE(HttpsRequest(server.port(), temp.File("other.pem"), "localhost", http::verb::get).error, "");
  // Plain HTTP to the HTTPS port gets no HTTP answer: the connection is closed.
  RawConnection plain("127.0.0.1", server.port());
  ASSERT_TRUE(plain.Send("GET " + kEntriesPath + " HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  EXPECT_FALSE(plain.ReadAnswer(3000));
  EXPECT_TRUE(plain.ClosedByServer(3000));

  const HttpsAnswer board = HttpsRequest(server.port(), temp.File("good.pem"), "localhost", http::verb::get);
  ASSERT_EQ(board.status, 200u) << board.error;
  EXPECT_EQ(nlohmann::json::parse(board.body)[0]["name"], "Ana");
}

TEST(HttpsTest, UnusableCertificateSettingsRefuseToStartAndSayWhy) {
  TempFolder temp;
  ASSERT_TRUE(MakeCa(temp, "good") && MakeCa(temp, "other")) << "the openssl tool failed";
  struct Case {
    std::vector<std::string> flags;
    const char* message;
  };
  const Case cases[] = {
      {{"--tls-cert", temp.File("missing.pem"), "--tls-key", temp.File("good-server.key")}, "missing.pem"},
      {{"--tls-cert", temp.File("good-server.pem"), "--tls-key", temp.File("other-server.key")},
       "other-server.key"},
      {{"--tls-cert", temp.File("good-server.pem")}, "--tls-key"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> flags = {"--db", temp.File("tls.db"), "--access-log", "off"};
    flags.insert(flags.end(), c.flags.begin(), c.flags.end());
    ChildServer server(flags);
    EXPECT_EQ(server.port(), 0) << c.message;
    EXPECT_EQ(server.Wait(), 1) << c.message;
    EXPECT_NE(server.firstLine().find(c.message), std::string::npos) << server.firstLine();
  }
}

TEST(TrustedProxyTest, OnlyATrustedProxyNamesTheClientForTheRateLimit) {
  TempFolder temp;
  ChildServer server({"--db", temp.File("proxy.db"), "--access-log", "off", "--trusted-proxy",
                      "127.0.0.9", "--rate", "0.001", "--burst", "2"});
  ASSERT_GT(server.port(), 0) << server.firstLine();
  const auto statuses = [&](const std::string& from, const std::string& forwardedFor) {
    RawConnection connection(from, server.port());
    std::string seen;
    for (int i = 0; i < 3; ++i) {
      connection.Send("GET " + kEntriesPath + " HTTP/1.1\r\nHost: skyhop\r\nX-Forwarded-For: " +
                      forwardedFor + "\r\n\r\n");
      const auto answer = connection.ReadAnswer();
      seen += (seen.empty() ? "" : " ") + (answer ? std::to_string(answer->result_int()) : "none");
    }
    return seen;
  };
  // Each client behind the trusted proxy has its own bucket of two.
  EXPECT_EQ(statuses("127.0.0.9", "203.0.113.5"), "200 200 429");
  EXPECT_EQ(statuses("127.0.0.9", "203.0.113.6"), "200 200 429");
  // Only the entry the trusted proxy added counts: what the client claimed before it does not.
  EXPECT_EQ(statuses("127.0.0.9", "198.51.100.1, 203.0.113.6"), "429 429 429");
  // A header that is not an address list falls back to the proxy's own address.
  EXPECT_EQ(statuses("127.0.0.9", "not an address"), "200 200 429");
  // Any other peer is counted by its own address whatever it forwards.
  EXPECT_EQ(statuses("127.0.0.8", "203.0.113.7"), "200 200 429");
  EXPECT_EQ(statuses("127.0.0.8", "203.0.113.8"), "429 429 429");
}

}  // namespace
}  // namespace skyserver
