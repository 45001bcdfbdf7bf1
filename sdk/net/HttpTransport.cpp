#include "sdk/net/HttpTransport.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "sdk/net/HttpUrl.h"

namespace sky::sdk {
namespace {

/// CR, LF or NUL in a header would let a caller's value start a new header or request.
bool IsSafeHeaderText(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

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
  if (!parsed) return Failure("not a plain http://host[:port]/path URL");

  httplib::Client client(parsed->host, parsed->port);
  time_t seconds = 0;
  time_t microseconds = 0;
  SplitMs(connectTimeoutMs, seconds, microseconds);
  client.set_connection_timeout(seconds, microseconds);
  SplitMs(readTimeoutMs, seconds, microseconds);
  client.set_read_timeout(seconds, microseconds);
  SplitMs(writeTimeoutMs, seconds, microseconds);
  client.set_write_timeout(seconds, microseconds);
  client.set_keep_alive(false);
  client.set_follow_location(false);
  client.set_url_encode(false);  // the URL is sent as given; unsafe bytes were refused above

  httplib::Request request;
  request.method = method;
  request.path = parsed->target;
  for (const HttpHeader& header : headers) {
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
    if (error == std::errc() && end == length.data() + length.size() && declared > maxResponseBytes) {
      tooLarge = true;
      return false;
    }
    return true;
  };
  request.content_receiver = [&](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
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
  if (tooLarge) {
    return Failure("answer larger than " + std::to_string(maxResponseBytes) + " bytes");
  }
  if (!sent) return Failure("request failed: " + httplib::to_string(error));
  result.ok = true;
  result.status = response.status;
  for (const auto& [name, value] : response.headers) result.headers.push_back({name, value});
  return result;
}

}  // namespace sky::sdk
