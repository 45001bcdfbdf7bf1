#pragma once
// Every request of the service, from method and path to the answer:
//   GET  /v1/leaderboards/{publicKey}/entries  every entry, with an ETag (304 on If-None-Match)
//   POST /v1/leaderboards/{publicKey}/entries  upload {"name", "score", "device"}
//   POST /v1/events                            analytics batch {"events": [...]}
//   GET  /, /<file>                            the web build, when a web folder is set
// Body shapes are described in Validation.h. Errors are {"error": "<reason>"} with 400 (bad
// request), 404 (unknown path), 405 (wrong method, with Allow), 409 (name owned by another
// device), 413 (body above 16 KB), 429 (too many requests, with Retry-After) or 500.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "server/ApiMessage.h"
#include "server/BoardCache.h"
#include "server/EventStore.h"
#include "server/LeaderboardStore.h"
#include "server/RateLimiter.h"
#include "server/StaticFiles.h"

namespace skyserver {

struct RouterSettings {
  RateLimit perAddress{1000, 2000};  ///< every request, keyed by the client's IP address
  RateLimit perDevice{10, 30};       ///< uploads, keyed by the device secret
  /// Uploads that add a name to a board (what every new device does), keyed by the client's
  /// address: one every 10 s, 10 at once, so a flood of junk names is slow while a family or a
  /// school behind one address still gets its names.
  RateLimit newNamesPerAddress{0.1, 10};
};

/// Where the router reads time; tests put in their own.
struct ServiceClock {
  std::function<std::int64_t()> wallMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  std::function<RateLimiter::Clock::time_point()> steady = [] {
    return RateLimiter::Clock::now();
  };
};

/// True when an If-None-Match header value lists this entity tag (or is "*"); weak tags
/// ("W/...") match their strong form.
bool IfNoneMatchHas(std::string_view header, std::string_view etag);

class ServiceRouter {
 public:
  /// web may be null: then only the API paths exist.
  ServiceRouter(LeaderboardStore& boards, EventStore& events, const StaticFiles* web,
                std::string instanceId, RouterSettings settings = {}, ServiceClock clock = {});

  /// Never throws: storage failures answer 500.
  ApiResponse Handle(const ApiRequest& request);

 private:
  ApiResponse Route(const ApiRequest& request);
  ApiResponse FetchBoard(const ApiRequest& request, std::string_view publicKey);
  ApiResponse UploadEntry(const ApiRequest& request, std::string_view publicKey);
  ApiResponse PostEvents(const ApiRequest& request);
  ApiResponse ServeStatic(const ApiRequest& request);
  std::string EntityTag(std::int64_t version) const;

  LeaderboardStore& boards_;
  EventStore& events_;
  const StaticFiles* web_;
  std::string instanceId_;
  ServiceClock clock_;
  RateLimiter addressLimiter_;
  RateLimiter deviceLimiter_;
  RateLimiter newNameLimiter_;
  BoardCache cache_;
};

}  // namespace skyserver
