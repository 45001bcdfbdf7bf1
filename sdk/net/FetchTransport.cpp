/*
 * Joins C++ callers to the page's asynchronous fetch. Send files the callback under a new id and
 * starts the request in JavaScript, which later calls SkyhopFetchDone with that id; there the
 * callback is taken out of the map, given an HttpResult and run. The map and the id counter are
 * shared by all FetchTransport objects and have no lock, which relies on everything running on one
 * thread.
 */
#include "sdk/net/FetchTransport.h"

#include <emscripten/emscripten.h>
#include <emscripten/em_js.h>

#include <map>
#include <memory>

#include <nlohmann/json.hpp>

namespace sky::sdk {
namespace {

/// Requests on their way, by the id the page's side knows them by.
std::map<int, FetchTransport::Done>& Pending() {
  // The callbacks live here and not in a transport object, so a FetchTransport may be destroyed
  // while its request is still under way.
  static std::map<int, FetchTransport::Done> pending;
  return pending;
}
// Counts up for each request, so a late answer does not meet the callback of another one.
int nextId = 1;

// The request's headers travel as a JSON object; the answer comes back through SkyhopFetchDone
// with its headers as JSON too, in memory the page allocates and this side frees.
EM_JS(void, skyhop_fetch_start,
      (int id, const char* method, const char* url, const char* body, int bodyLength, const char* headersJson,
       int timeoutMs, int maxBytes),
      {
        const request = {
          method : UTF8ToString(method),
          headers : JSON.parse(UTF8ToString(headersJson)),
          credentials : "omit",
          cache : "no-store",
        };
        if (bodyLength > 0) request.body = HEAPU8.slice(body, body + bodyLength);
        const controller = typeof AbortController == "function" ? new AbortController() : null;
        if (controller) request.signal = controller.signal;
        const timer = setTimeout(() => controller && controller.abort(), timeoutMs);
        const finish = (status, bytes, headers, error) => {
          clearTimeout(timer);
          const headerText = lengthBytesUTF8(headers) + 1;
          const headerPtr = _malloc(headerText);
          stringToUTF8(headers, headerPtr, headerText);
          const bodyPtr = _malloc(bytes.length + 1);
          HEAPU8.set(bytes, bodyPtr);
          const errorText = lengthBytesUTF8(error) + 1;
          const errorPtr = _malloc(errorText);
          stringToUTF8(error, errorPtr, errorText);
          _SkyhopFetchDone(id, status, bodyPtr, bytes.length, headerPtr, errorPtr);
        };
        fetch(UTF8ToString(url), request)
            .then(async (response) => {
              const headers = [];
              response.headers.forEach((value, name) => headers.push([ name, value ]));
              const bytes = new Uint8Array(await response.arrayBuffer());
              if (bytes.length > maxBytes)
                finish(0, new Uint8Array(0), "[]", "the answer is larger than " + maxBytes + " bytes");
              else
                finish(response.status, bytes, JSON.stringify(headers), "");
            })
            .catch((e) => finish(0, new Uint8Array(0), "[]",
                                 e && e.name == "AbortError" ? "timed out" : "no answer (" + String(e) + ")"));
      });

// Where the page has no navigator object the answer is 1, so an unknown state counts as online.
EM_JS(int, skyhop_browser_online, (), { return typeof navigator == "undefined" || navigator.onLine ? 1 : 0; });

}  // namespace

bool FetchTransport::BrowserOnline() { return skyhop_browser_online() != 0; }

void FetchTransport::Get(std::string_view url, const HttpHeaders& headers, Done done) const {
  Send("GET", url, {}, headers, std::move(done));
}

void FetchTransport::PostJson(std::string_view url, std::string_view body, const HttpHeaders& headers,
                              Done done) const {
  // Content-Type goes last because Send builds a JSON object in which a later value replaces an
  // earlier one of the same name: a caller's "Content-Type" of text/plain ends up as
  // application/json.
  HttpHeaders withType = headers;
  withType.push_back({"Content-Type", "application/json"});
  Send("POST", url, body, withType, std::move(done));
}

void FetchTransport::Send(const char* method, std::string_view url, std::string_view body,
                          const HttpHeaders& headers, Done done) const {
  nlohmann::json headerObject = nlohmann::json::object();
  for (const HttpHeader& h : headers) headerObject[h.name] = h.value;
  const int id = nextId++;
  // Filed before the request starts, so that SkyhopFetchDone can find it by id.
  Pending()[id] = std::move(done);
  // The temporary strings last only until this call returns. That is enough, because the
  // JavaScript side copies the texts and the body before it returns. The body goes with its length
  // since a string_view need not end in NUL; the URL is copied into a std::string to gain one.
  skyhop_fetch_start(id, method, std::string(url).c_str(), body.data(), static_cast<int>(body.size()),
                     headerObject.dump().c_str(), timeoutMs, static_cast<int>(maxResponseBytes));
}

}  // namespace sky::sdk

// C linkage gives the function the plain name the JavaScript calls, and EMSCRIPTEN_KEEPALIVE stops
// the linker from dropping it, as no C++ code refers to it.
extern "C" EMSCRIPTEN_KEEPALIVE void SkyhopFetchDone(int id, int status, char* body, int bodyLength,
                                                     char* headersJson, char* error) {
  using namespace sky::sdk;
  // The page allocated these for this call; they are ours to free whatever happens next.
  const std::unique_ptr<char, decltype(&free)> bodyOwner(body, &free), headersOwner(headersJson, &free),
      errorOwner(error, &free);
  auto it = Pending().find(id);
  if (it == Pending().end()) return;
  // Moved out and erased before it runs, so a callback that starts another request can change the
  // map without disturbing this entry.
  FetchTransport::Done done = std::move(it->second);
  Pending().erase(it);

  HttpResult result;
  // The page passes status 0 for a timeout, a network error or an answer over the size limit, with
  // the reason in `error`. A 404 is a complete answer and takes the other branch.
  if (status == 0) {
    result.error = error;
  } else {
    result.ok = true;
    result.status = status;
    // Copied by length, since a body may contain zero bytes.
    result.body.assign(body, static_cast<size_t>(bodyLength));
    // Headers that do not parse are left out of the result, but the status and body are still
    // delivered.
    const nlohmann::json headers = nlohmann::json::parse(headersJson, nullptr, /*allow_exceptions=*/false);
    if (headers.is_array())
      for (const nlohmann::json& pair : headers)
        if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
          result.headers.push_back({pair[0].get<std::string>(), pair[1].get<std::string>()});
  }
  if (done) done(std::move(result));
}
