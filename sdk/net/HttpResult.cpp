/*
 * Finds a response header by scanning the list in order and comparing names without regard to
 * case.
 */
#include "sdk/net/HttpResult.h"

#include <algorithm>
#include <cctype>

namespace sky::sdk {
namespace {
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // Sizes are compared first so that std::equal cannot read past the end of `b`.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

const std::string* HttpResult::FindHeader(std::string_view name) const {
  for (const HttpHeader& header : headers) {
    if (EqualsIgnoringCase(header.name, name)) return &header.value;
  }
  // A found value points into `headers`, so it is valid only while that list is unchanged.
  return nullptr;
}

}  // namespace sky::sdk
