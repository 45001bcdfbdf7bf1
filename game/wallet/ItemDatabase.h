#pragma once
// A stored data asset listing items: each with a mesh, an object template and a 2D image, all
// referred to by name. Nothing in the game reads it yet; it loads from JSON so it can be kept
// with the other assets: {"mDatas": [{"mMesh": "...", "mPrefab": "...", "mSprite": "..."}]}.
#include <string>
#include <vector>

namespace game {

struct ItemDatabase {
  struct Data {
    std::string mMesh;    ///< procedural mesh name
    std::string mPrefab;  ///< object template name
    std::string mSprite;  ///< 2D image name
    bool operator==(const Data&) const = default;
  };
  std::vector<Data> mDatas;

  /// Parses the asset; false with "<source>: <path>: <reason>" for a bad one.
  static bool Parse(const std::string& text, const std::string& source, ItemDatabase& out, std::string& error);
  static void Register();
};

}  // namespace game
