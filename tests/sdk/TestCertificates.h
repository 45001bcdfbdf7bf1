#pragma once
// A certificate authority and a server certificate of the test's own, made with the openssl tool
// in a temporary folder, and an HTTPS server on a free loopback port that presents them. The
// certificate names only "localhost", so https://127.0.0.1 reaches the same server under a name
// the certificate does not carry.
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "sdk/net/HttpTransport.h"
#include "tests/sdk/TempFolder.h"

namespace sky::sdk::test {

class TestCertificates {
 public:
  TestCertificates() {
    MakeAuthority("ca");
    MakeAuthority("other-ca");
    const std::string ext = folder_ / "server.ext";
    WriteFile(ext, "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    Run("req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + serverKey() + " -out " +
        (folder_ / "server.csr") + " -subj /CN=localhost");
    Run("x509 -req -in " + (folder_ / "server.csr") + " -CA " + caFile() + " -CAkey " + (folder_ / "ca.key") +
        " -CAcreateserial -days 2 -extfile " + ext + " -out " + serverCertificate());
  }

  std::string caFile() const { return folder_ / "ca.pem"; }            ///< the CA that signed the server's certificate
  std::string otherCaFile() const { return folder_ / "other-ca.pem"; } ///< a CA that signed nothing here
  std::string serverCertificate() const { return folder_ / "server.pem"; }
  std::string serverKey() const { return folder_ / "server.key"; }

 private:
  void MakeAuthority(const std::string& name) {
    Run("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=skyhop-test-" + name +
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign -keyout " +
        (folder_ / (name + ".key")) + " -out " + (folder_ / (name + ".pem")));
  }
  void Run(const std::string& arguments) const {
    const std::string command = "openssl " + arguments + " > " + (folder_ / "openssl.log") + " 2>&1";
    if (std::system(command.c_str()) != 0)
      throw std::runtime_error("openssl failed: " + command + "\n" + ReadFile(folder_ / "openssl.log"));
  }

  TempFolder folder_;
};

/// A handler that passes each request on to a plain server at `base` (http://host:port) and its
/// answer back, as a TLS proxy in front of skyhop-server does.
inline std::function<void(const httplib::Request&, httplib::Response&)> ForwardTo(std::string base) {
  return [base](const httplib::Request& request, httplib::Response& response) {
    HttpTransport plain;
    HttpHeaders headers;
    for (const char* name : {"If-None-Match", "Accept"})
      if (request.has_header(name)) headers.push_back({name, request.get_header_value(name)});
    const HttpResult answer = request.method == "POST" ? plain.PostJson(base + request.target, request.body, headers)
                                                       : plain.Get(base + request.target, headers);
    response.status = answer.ok ? answer.status : 502;
    for (const HttpHeader& header : answer.headers)
      if (header.name == "ETag" || header.name == "Retry-After") response.set_header(header.name, header.value);
    response.set_content(answer.body, "application/json");
  };
}

/// An HTTPS server on 127.0.0.1 presenting the test's server certificate.
class TestHttpsServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  TestHttpsServer(const TestCertificates& certificates, Handler handler)
      : server_(certificates.serverCertificate().c_str(), certificates.serverKey().c_str()) {
    if (!server_.is_valid()) throw std::runtime_error("the HTTPS test server cannot load its certificate");
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("no loopback port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TestHttpsServer() {
    server_.stop();
    thread_.join();
  }
  TestHttpsServer(const TestHttpsServer&) = delete;
  TestHttpsServer& operator=(const TestHttpsServer&) = delete;

  /// The URL under the name the certificate carries.
  std::string Url() const { return "https://localhost:" + std::to_string(port_); }
  /// The same server under a name the certificate does not carry.
  std::string UrlByAddress() const { return "https://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  httplib::SSLServer server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace sky::sdk::test
