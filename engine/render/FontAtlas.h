#pragma once
// One font baked into a single-channel glyph atlas with stb_truetype, for the UI's text. The
// atlas also carries a small white block (WhiteUv) so solid shapes and glyphs share one texture
// and one draw call.
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"

namespace sky {

class FontAtlas {
 public:
  struct Glyph {
    vec2 uvMin{0.0f}, uvMax{0.0f};   ///< atlas corners, v down
    vec2 boxMin{0.0f}, boxMax{0.0f}; ///< em px at the bake size from the pen, y down from the baseline
    float advance = 0.0f;            ///< em px at the bake size
  };

  /// DejaVu Sans from Debian's fonts-dejavu-core.
  static const char* DefaultFontPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

  /// Reads and bakes the font; false with the reason (no file, not a font).
  bool Load(const std::string& path, std::string& error);

  /// The glyph of a code point; a missing one reads as '?'.
  const Glyph& Find(char32_t codePoint) const;
  float bakeSize() const { return kBakeEm; }
  float ascent() const { return ascent_; }    ///< em px at the bake size above the baseline
  float descent() const { return descent_; }  ///< em px at the bake size below it (positive)
  float lineHeight() const { return ascent_ + descent_ + lineGap_; }

  int width() const { return kWidth; }
  int height() const { return kHeight; }
  const std::vector<unsigned char>& pixels() const { return pixels_; }
  vec2 WhiteUv() const;

 private:
  static constexpr float kBakeEm = 48.0f;  ///< px per em the glyphs are baked at; bigger text is scaled up
  static constexpr int kWidth = 1024;
  static constexpr int kHeight = 1024;
  static constexpr int kWhiteRows = 4;     ///< rows below the packed glyphs kept white
  /// Texels between glyphs: small text samples the atlas's smaller mip levels, where a thinner
  /// gap would blend neighbouring glyphs.
  static constexpr int kGlyphPadding = 4;

  std::vector<unsigned char> pixels_;
  std::unordered_map<char32_t, Glyph> glyphs_;
  Glyph missing_;
  float ascent_ = 0.0f, descent_ = 0.0f, lineGap_ = 0.0f;
};

/// Splits UTF-8 into code points; a broken byte reads as U+FFFD.
std::u32string DecodeUtf8(const std::string& text);

}  // namespace sky
