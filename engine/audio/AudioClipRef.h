#pragma once
// A field that names an audio clip of the clip library; scene files write the name, or null for
// none.
#include <string>

#include "engine/scene/Codecs.h"

namespace sky {

struct AudioClipRef {
  std::string name;  ///< empty = no clip
  bool empty() const { return name.empty(); }
  bool operator==(const AudioClipRef&) const = default;
};

template <>
struct Codec<AudioClipRef> {
  static void Read(AudioClipRef& v, const json& j, ReadContext&) {
    if (j.is_null()) {
      v.name.clear();
      return;
    }
    if (!j.is_string()) Expected("an audio clip name or null", j);
    v.name = j.get<std::string>();
  }
  static json Write(const AudioClipRef& v) { return v.empty() ? json(nullptr) : json(v.name); }
  static std::string Kind() { return "audio clip name (or null)"; }
};

}  // namespace sky
