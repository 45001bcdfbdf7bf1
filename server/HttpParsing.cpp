/*
 * Turns a request parsed by Beast into the router's ApiRequest, or into a refusal with status and
 * text. A session calls these functions in the order a request arrives: ApplyLimits on a new
 * parser, CheckHeader and BodyLimitFor once the header is in, then ClientAddress and ToApiRequest
 * when the request is complete. RefusalFor translates a parse error from either reading stage. The
 * functions keep no state between calls.
 */
#include "server/HttpParsing.h"

#include <algorithm>
#include <iterator>

#include <boost/asio/ip/address.hpp>
#include <nlohmann/json.hpp>

namespace skyserver {
namespace {

namespace http = boost::beast::http;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void ApplyLimits(RequestParser& parser, const HttpLimits& limits) {
  parser.header_limit(limits.maxHeaderBytes);
  // The largest body any request may have: the header decides which limit holds
  // (BodyLimitFor), and Beast refuses a Content-Length above this one while parsing the header.
  parser.body_limit(std::max(limits.maxBodyBytes, limits.maxUploadBodyBytes));
}

// Picks the largest unit that divides the size exactly, so the message is not rounded: 2097152
// gives "2 MB", 1536 gives "1536 bytes".
static std::string SizeText(std::uint64_t bytes) {
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MB";
  if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KB";
  return std::to_string(bytes) + " bytes";
}

std::uint64_t BodyLimitFor(const HttpRequest& header, const HttpLimits& limits) {
  constexpr std::string_view kBoards = "/v1/leaderboards/";
  constexpr std::string_view kEntries = "/entries";
  if (header.method() != http::verb::post) return limits.maxBodyBytes;
  const std::string path = DecodeTargetPath(header.target());
  // The key must be one non-empty path segment: the first slash after the prefix has to be the one
  // that begins the suffix. With key "abc" the path has 28 characters and that slash stands at 20
  // = 28 - 8. An empty key fails the strict size comparison, and "a/b" fails the slash test, also
  // when its slash came as %2F, because the path is decoded first.
  const bool upload = path.size() > kBoards.size() + kEntries.size() && path.starts_with(kBoards) &&
                      path.ends_with(kEntries) &&
                      path.find('/', kBoards.size()) == path.size() - kEntries.size();
  return upload ? std::max(limits.maxBodyBytes, limits.maxUploadBodyBytes) : limits.maxBodyBytes;
}

HttpRefusal RefusalFor(const boost::system::error_code& parseError, std::uint64_t bodyLimit) {
  if (parseError == http::error::body_limit) return {413, "body larger than " + SizeText(bodyLimit)};
  if (parseError == http::error::header_limit) return {431, "request header larger than 16 KB"};
  if (parseError == http::error::bad_content_length ||
      parseError == http::error::multiple_content_length ||
      parseError == http::error::bad_transfer_encoding) {
    return {400, "conflicting or malformed Content-Length or Transfer-Encoding"};
  }
  if (parseError == http::error::bad_field || parseError == http::error::bad_value ||
      parseError == http::error::bad_line_ending || parseError == http::error::bad_obs_fold) {
    return {400, "malformed header field"};
  }
  if (parseError == http::error::bad_method || parseError == http::error::bad_target ||
      parseError == http::error::bad_version) {
    return {400, "malformed request line"};
  }
  if (parseError == http::error::bad_chunk || parseError == http::error::bad_chunk_extension) {
    return {400, "malformed chunked body"};
  }
  return {400, "malformed request"};
}

std::optional<HttpRefusal> CheckHeader(const HttpRequest& header, const HttpLimits& limits) {
  // A field name sent twice counts twice, as the iterators visit each field separately.
  const auto fields = static_cast<std::size_t>(std::distance(header.begin(), header.end()));
  if (fields > limits.maxHeaderFields) {
    return HttpRefusal{431, "more than " + std::to_string(limits.maxHeaderFields) +
                                " header fields"};
  }
  return std::nullopt;
}

std::string TargetQuery(std::string_view target) {
  const std::size_t mark = target.find('?');
  return mark == std::string_view::npos ? std::string() : std::string(target.substr(mark + 1));
}

std::string DecodeTargetPath(std::string_view target) {
  // The query is cut off before decoding, so an escaped %3F stays part of the path. Decoding is a
  // single pass: "%2541" becomes "%41" and is not decoded again.
  target = target.substr(0, target.find('?'));
  std::string path;
  path.reserve(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] == '%' && i + 2 < target.size() && HexValue(target[i + 1]) >= 0 &&
        HexValue(target[i + 2]) >= 0) {
      path.push_back(static_cast<char>(HexValue(target[i + 1]) * 16 + HexValue(target[i + 2])));
      i += 2;
    } else {
      path.push_back(target[i]);
    }
  }
  return path;
}

std::optional<std::string> NormaliseAddress(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  boost::system::error_code error;
  // Parsing and printing again gives one spelling per address, so that different notations of the
  // same IPv6 address match as strings in TrustedProxies.
  const auto address = boost::asio::ip::make_address(std::string(text), error);
  if (error) return std::nullopt;
  return address.to_string();
}

std::string ClientAddress(const HttpRequest& request, const std::string& peer,
                          const TrustedProxies& trusted) {
  if (trusted.empty() || !trusted.contains(peer)) return peer;
  std::string hops;
  // Repeated fields are joined in the order received, which makes them one list with the most
  // recent hop at the far right.
  for (auto [it, end] = request.equal_range("X-Forwarded-For"); it != end; ++it) {
    if (!hops.empty()) hops += ',';
    hops += std::string_view(it->value());
  }
  std::string_view rest = hops;
  // Walks from the right, nearest hop first. With "A, B, P" and P trusted, P is skipped and B
  // returned; A is not looked at, since B could have invented it. An unparsable or empty hop on
  // the way ends the walk with the peer, as does a list of trusted proxies alone.
  while (!rest.empty()) {
    const std::size_t comma = rest.rfind(',');
    const std::string_view hop = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
    const std::optional<std::string> address = NormaliseAddress(hop);
    if (!address) return peer;
    if (!trusted.contains(*address)) return *address;
  }
  return peer;
}

ApiRequest ToApiRequest(HttpRequest& request, std::string remoteAddress) {
  ApiRequest api;
  api.method = std::string(request.method_string());
  api.path = DecodeTargetPath(request.target());
  api.query = TargetQuery(request.target());
  api.remoteAddress = std::move(remoteAddress);
  // Several If-None-Match fields mean the same as one listing all their tags.
  for (auto [it, end] = request.equal_range(http::field::if_none_match); it != end; ++it) {
    if (!api.ifNoneMatch.empty()) api.ifNoneMatch += ", ";
    api.ifNoneMatch += std::string_view(it->value());
  }
  for (auto [it, end] = request.equal_range(http::field::accept_encoding); it != end; ++it) {
    if (!api.acceptEncoding.empty()) api.acceptEncoding += ", ";
    api.acceptEncoding += std::string_view(it->value());
  }
  // Moved rather than copied, as an upload may be large; do not read the request's body after this
  // call.
  api.body = std::move(request.body());
  return api;
}

std::string ErrorBody(std::string_view message) {
  // The JSON library quotes and escapes the message; its dump throws on text that is not valid
  // UTF-8.
  return nlohmann::json{{"error", message}}.dump();
}

}  // namespace skyserver
