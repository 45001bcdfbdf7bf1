/*
 * Bakes a fixed set of characters from a font file into one bitmap and records where each glyph
 * lies and how it sits relative to the pen. Load must succeed before the lookups are useful: it
 * packs the glyphs, paints the white block and scales the font's metrics to the bake size.
 * DecodeUtf8 stands apart from the atlas and yields the code points that Find takes.
 */
#include "engine/render/FontAtlas.h"

#include <fstream>
#include <iterator>

#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>

namespace sky {

namespace {
// A run of consecutive code points: {0x20, 95} covers 0x20 to 0x7E.
struct CodeRange {
  char32_t first;
  int count;
};
/// Latin-1 and the punctuation and arrows the game's texts use.
constexpr CodeRange kRanges[] = {{0x20, 95}, {0xA0, 96}, {0x2010, 23}, {0x2190, 4}, {0x25B6, 1}, {0xFFFD, 1}};
}  // namespace

bool FontAtlas::Load(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the font \"" + path + "\" (Debian package fonts-dejavu-core)";
    return false;
  }
  const std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  stbtt_fontinfo info;
  if (ttf.empty() || !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
    error = "\"" + path + "\" is not a TrueType font";
    return false;
  }
  pixels_.assign(static_cast<size_t>(kWidth) * kHeight, 0);
  stbtt_pack_context pack;
  // The packer gets all rows but the last few, which stay white for solid shapes.
  if (!stbtt_PackBegin(&pack, pixels_.data(), kWidth, kHeight - kWhiteRows, kWidth, kGlyphPadding, nullptr)) {
    error = "cannot start packing the font atlas";
    return false;
  }
  stbtt_PackSetOversampling(&pack, 1, 1);
  glyphs_.clear();
  bool packed = true;
  for (const CodeRange& range : kRanges) {
    std::vector<stbtt_packedchar> chars(static_cast<size_t>(range.count));
    // STBTT_POINT_SIZE makes the size mean pixels per em, matching the scale used for the ascent
    // and descent below. The call stands before "&& packed" so that it still runs after an earlier
    // range failed.
    packed = stbtt_PackFontRange(&pack, ttf.data(), 0, STBTT_POINT_SIZE(kBakeEm), static_cast<int>(range.first),
                                 range.count, chars.data()) &&
             packed;
    for (int i = 0; i < range.count; ++i) {
      const stbtt_packedchar& c = chars[static_cast<size_t>(i)];
      Glyph g;
      g.uvMin = {static_cast<float>(c.x0) / kWidth, static_cast<float>(c.y0) / kHeight};
      g.uvMax = {static_cast<float>(c.x1) / kWidth, static_cast<float>(c.y1) / kHeight};
      g.boxMin = {c.xoff, c.yoff};
      g.boxMax = {c.xoff2, c.yoff2};
      g.advance = c.xadvance;
      glyphs_[range.first + static_cast<char32_t>(i)] = g;
    }
  }
  // Ends packing before the result is tested, so the packer's memory is released on failure too.
  stbtt_PackEnd(&pack);
  if (!packed) {
    error = "the font atlas is too small for the glyphs of \"" + path + "\"";
    return false;
  }
  // Paints a 4 x 4 block at the left of rows 1020 to 1023, which the packer was never given.
  for (int row = kHeight - kWhiteRows; row < kHeight; ++row)
    for (int x = 0; x < kWhiteRows; ++x) pixels_[static_cast<size_t>(row) * kWidth + x] = 255;

  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  const float scale = stbtt_ScaleForMappingEmToPixels(&info, kBakeEm);
  ascent_ = ascent * scale;
  // The font stores descent as negative below the baseline; the sign is flipped to give a positive
  // distance.
  descent_ = -descent * scale;
  lineGap_ = gap * scale;
  // '?' lies in the first range, so this finds a baked glyph.
  missing_ = glyphs_[U'?'];
  return true;
}

// The reference stays valid until the next Load, which clears the table.
const FontAtlas::Glyph& FontAtlas::Find(char32_t codePoint) const {
  auto it = glyphs_.find(codePoint);
  return it == glyphs_.end() ? missing_ : it->second;
}

vec2 FontAtlas::WhiteUv() const {
  // The centre of the white block, away from its edges so filtering never reaches a glyph.
  return {kWhiteRows * 0.5f / kWidth, (kHeight - kWhiteRows * 0.5f) / kHeight};
}

std::u32string DecodeUtf8(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte's top bits give the sequence length; 0 marks a byte that cannot start one,
    // such as a stray continuation byte.
    int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + static_cast<size_t>(length) > text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask strips the length bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2 86 92 gives 0x2,
    // then 0x86, then 0x2192.
    char32_t code = length == 1 ? c : c & (0x7F >> length);
    bool ok = true;
    for (int k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      ok = ok && (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    out.push_back(ok ? code : 0xFFFD);
    // After a bad sequence only one byte is skipped, so C3 41 yields U+FFFD and then 'A'.
    i += ok ? static_cast<size_t>(length) : 1;
  }
  return out;
}

}  // namespace sky
