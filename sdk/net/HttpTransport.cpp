/*
 * Performs one blocking HTTP or HTTPS request per call over a connection made for that call. Send
 * parses the URL, sets the timeouts, checks the headers, then lets two callbacks watch the size of
 * the answer while it arrives. Problems that Send detects come back as an HttpResult with ok false
 * and a reason. No state is kept between calls; the limits and the CA file are members that Send
 * only reads.
 */
#include "sdk/net/HttpTransport.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

#include <openssl/x509.h>

#include "sdk/net/HttpUrl.h"

namespace sky::sdk {
namespace {

/// CR, LF or NUL in a header would let a caller's value start a new header or request.
bool IsSafeHeaderText(std::string_view text) {
  // The explicit length of 3 is needed: built from the bare literal, the view would end before the
  // NUL and never search for it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Splits milliseconds into the pair the client's setters take: 1500 becomes 1 s and 500000 us. A
// negative value counts as 0.
void SplitMs(int ms, time_t& seconds, time_t& microseconds) {
  const int clamped = std::max(0, ms);
  seconds = clamped / 1000;
  microseconds = static_cast<time_t>(clamped % 1000) * 1000;
}

HttpResult Failure(std::string error) {
  HttpResult result;
  result.error = std::move(error);
  return result;
}

/// The connection for the URL: TLS with the certificate checked for https, else plain.
std::unique_ptr<httplib::ClientImpl> Connect(const HttpUrl& url, const std::string& caFile) {
  if (!url.secure) return std::make_unique<httplib::ClientImpl>(url.host, url.port);
  auto client = std::make_unique<httplib::SSLClient>(url.host, url.port);
  client->enable_server_certificate_verification(true);
  // With no CA file named, the library falls back to the system's certificates.
  if (!caFile.empty()) client->set_ca_cert_path(caFile.c_str());
  return client;
}

/// Why a request failed, in words an operator can act on.
std::string DescribeFailure(httplib::Error error, const httplib::ClientImpl& client, const HttpUrl& url,
                            const std::string& caFile) {
  // Null for a plain connection, so the TLS explanations below are skipped and the general text is
  // used.
  const auto* tls = dynamic_cast<const httplib::SSLClient*>(&client);
  if (tls && error == httplib::Error::SSLServerVerification) {
    const long verdict = tls->get_openssl_verify_result();
    // Verification can fail although OpenSSL accepted the certificate chain; what is left then is
    // a host name that does not match, hence the second message.
    if (verdict != X509_V_OK)
      return "the server's certificate is not trusted: " + std::string(X509_verify_cert_error_string(verdict));
    return "the server's certificate is not for " + url.host;
  }
  if (tls && error == httplib::Error::SSLLoadingCerts)
    return caFile.empty() ? std::string("the system's CA certificates cannot be loaded")
                          : "the CA file " + caFile + " cannot be read as PEM certificates";
  if (tls && error == httplib::Error::SSLConnection) return "no TLS connection with " + url.host;
  return "request failed: " + httplib::to_string(error);
}

}  // namespace

HttpResult HttpTransport::Get(std::string_view url, const HttpHeaders& headers) const {
  return Send("GET", url, {}, headers);
}

HttpResult HttpTransport::PostJson(std::string_view url, std::string_view body,
                                   const HttpHeaders& headers) const {
  return Send("POST", url, body, headers);
}

HttpResult HttpTransport::Send(const char* method, std::string_view url, std::string_view body,
                               const HttpHeaders& headers) const {
  const std::optional<HttpUrl> parsed = HttpUrl::Parse(url);
  if (!parsed) return Failure("not an http:// or https://host[:port]/path URL");

  const std::unique_ptr<httplib::ClientImpl> connection = Connect(*parsed, caFile);
  httplib::ClientImpl& client = *connection;
  time_t seconds = 0;
  time_t microseconds = 0;
  SplitMs(connectTimeoutMs, seconds, microseconds);
  client.set_connection_timeout(seconds, microseconds);
  SplitMs(readTimeoutMs, seconds, microseconds);
  client.set_read_timeout(seconds, microseconds);
  SplitMs(writeTimeoutMs, seconds, microseconds);
  client.set_write_timeout(seconds, microseconds);
  client.set_keep_alive(false);
  // A redirect is handed back as a result with its 3xx status, so the caller's headers are not
  // sent on to another host.
  client.set_follow_location(false);
  client.set_url_encode(false);  // the URL is sent as given; unsafe bytes were refused above

  httplib::Request request;
  request.method = method;
  request.path = parsed->target;
  for (const HttpHeader& header : headers) {
    // Checked while the request is being built, so a bad header ends the call before anything is
    // sent.
    if (header.name.empty() || !IsSafeHeaderText(header.name) || !IsSafeHeaderText(header.value)) {
      return Failure("request header with a line break or NUL: " + header.name);
    }
    request.headers.emplace(header.name, header.value);
  }
  if (std::string_view(method) == "POST") {
    request.body = std::string(body);
    request.headers.emplace("Content-Type", "application/json");
  }

  HttpResult result;
  bool tooLarge = false;
  request.response_handler = [&](const httplib::Response& response) {
    // Refuse a declared length at once instead of reading up to the cap first.
    const std::string length = response.get_header_value("Content-Length");
    unsigned long long declared = 0;
    const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), declared);
    // Only a length that parses completely can refuse the answer here. One that is missing,
    // malformed or too big for the type passes, and the receiver below still enforces the limit on
    // the bytes that really arrive.
    if (error == std::errc() && end == length.data() + length.size() && declared > maxResponseBytes) {
      tooLarge = true;
      return false;
    }
    return true;
  };
  request.content_receiver = [&](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
    // Tested before appending, so the body never grows past the limit. With a limit of 1000 and
    // 900 bytes held, a piece of 100 is accepted and one of 101 stops the transfer.
    if (result.body.size() + size > maxResponseBytes) {
      tooLarge = true;
      return false;
    }
    result.body.append(data, size);
    return true;
  };

  httplib::Response response;
  httplib::Error error = httplib::Error::Success;
  const bool sent = client.send(request, response, error);
  // Must come before the test of `sent`: a callback that returns false makes send fail too, and
  // the caller would then get a general request error instead of the size.
  if (tooLarge) {
    return Failure("answer larger than " + std::to_string(maxResponseBytes) + " bytes");
  }
  if (!sent) return Failure(DescribeFailure(error, client, *parsed, caFile));
  // The body is already in `result`, put there piece by piece by the content receiver; only the
  // status and headers are still to be copied.
  result.ok = true;
  result.status = response.status;
  for (const auto& [name, value] : response.headers) result.headers.push_back({name, value});
  return result;
}

}  // namespace sky::sdk
