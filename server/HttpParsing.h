#pragma once
// What the server accepts of an HTTP request, apart from the sockets, so that the fuzz target
// parses bytes exactly as a connection does: the parser and its limits, the checks once the
// header is in, the error answer for a refused request, and the request as the router sees it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include <boost/beast/http.hpp>

#include "server/ApiMessage.h"
#include "server/HttpLimits.h"

namespace skyserver {

using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;
using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;

/// An error answer the server gives without routing the request.
struct HttpRefusal {
  int status = 400;
  std::string message;
};

/// Sets the limits on a fresh parser (one parser per request); the body limit is the uploads'
/// until the header is in and BodyLimitFor has said which one holds.
void ApplyLimits(RequestParser& parser, const HttpLimits& limits);

/// The answer to a request the parser stopped on: 413 for a body over `bodyLimit`, 431 for a
/// header over its limit, 400 for anything malformed (including conflicting lengths).
HttpRefusal RefusalFor(const boost::system::error_code& parseError, std::uint64_t bodyLimit = kMaxBodyBytes);

/// The body limit of a request whose header is in: uploads may carry their recording
/// (maxUploadBodyBytes), everything else is held to maxBodyBytes.
std::uint64_t BodyLimitFor(const HttpRequest& header, const HttpLimits& limits);

/// Checks a complete header against the limits the parser does not enforce itself.
std::optional<HttpRefusal> CheckHeader(const HttpRequest& header, const HttpLimits& limits);

/// The path part of a request target with %XX decoded; the query is dropped. Malformed escapes
/// are kept as they stand (the router then finds nothing under that name).
std::string DecodeTargetPath(std::string_view target);
/// The query of a request target (after the first '?'), as it stands; empty without one.
std::string TargetQuery(std::string_view target);

/// Addresses of the proxies allowed to name the client, normalised as Asio prints them.
using TrustedProxies = std::unordered_set<std::string>;

/// Normalises a proxy address for TrustedProxies; nothing when it is not an IP address.
std::optional<std::string> NormaliseAddress(std::string_view text);

/// The client's address: the peer itself, unless the peer is a trusted proxy; then the last
/// address of X-Forwarded-For that is not itself a trusted proxy (each proxy appends the
/// address it saw, so only the entries the trusted ones added can be believed). Falls back to
/// the peer when the header is missing or malformed.
std::string ClientAddress(const HttpRequest& request, const std::string& peer,
                          const TrustedProxies& trusted);

/// The router's view of a complete request; the body is moved out.
ApiRequest ToApiRequest(HttpRequest& request, std::string remoteAddress);

/// Body of an error answer: {"error": "<message>"}.
std::string ErrorBody(std::string_view message);

}  // namespace skyserver
