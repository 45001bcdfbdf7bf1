/*
 * Splits an http or https URL into the parts a request needs and tells from the host text alone
 * whether it is this machine. Parse refuses bad bytes first, takes off the scheme, then cuts the
 * rest into host, port and target. With the scheme gone, example:8443?x=1#top gives host example,
 * port 8443 and target /?x=1.
 */
#include "sdk/net/HttpUrl.h"

#include <cctype>

namespace sky::sdk {
namespace {

bool IsHostCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

bool HasUnsafeByte(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return true;
  }
  return false;
}

/// The URL starts with `scheme`, compared without regard to case.
bool HasScheme(std::string_view url, std::string_view scheme) {
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<HttpUrl> HttpUrl::Parse(std::string_view url) {
  constexpr std::string_view kPlain = "http://";
  constexpr std::string_view kSecure = "https://";
  if (HasUnsafeByte(url)) return std::nullopt;
  HttpUrl parsed;
  if (HasScheme(url, kSecure)) {
    parsed.secure = true;
    parsed.port = 443;
    url.remove_prefix(kSecure.size());
  } else if (HasScheme(url, kPlain)) {
    url.remove_prefix(kPlain.size());
  } else {
    return std::nullopt;
  }
  std::string_view rest = url;
  // The fragment is cut before the search for / or ?, so h#a/b leaves h as the authority and not
  // h#a.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    rest = rest.substr(0, hash);
  }
  const std::size_t authorityEnd = rest.find_first_of("/?");
  const std::string_view authority = rest.substr(0, authorityEnd);
  const std::string_view target =
      authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

  std::string_view host = authority;
  if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    const std::string_view port = authority.substr(colon + 1);
    // Five digits at most keep value at or below 99999, so the int cannot overflow before the
    // range check.
    if (port.empty() || port.size() > 5) return std::nullopt;
    int value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    parsed.port = value;
  }
  if (host.empty()) return std::nullopt;
  // The @ of user info or the [ of an IPv6 literal fails here, unless the port check has already
  // refused the URL.
  for (char c : host) {
    if (!IsHostCharacter(c)) return std::nullopt;
  }
  parsed.host = std::string(host);
  if (target.empty()) {
    parsed.target = "/";
  } else if (target.front() == '?') {
    parsed.target = "/" + std::string(target);
  } else {
    parsed.target = std::string(target);
  }
  return parsed;
}

bool HttpUrl::IsLoopback() const {
  if (host == "localhost") return true;
  // The prefix alone would also match a name such as 127.0.0.1.example, so the loop turns down
  // letters and the count asks for exactly three dots.
  if (host.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  return dots == 3;
}

}  // namespace sky::sdk
