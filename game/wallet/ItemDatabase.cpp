/*
 * Turns JSON text into item records, stopping at the first problem and naming its place. The
 * records are collected in a local database that is moved out only after the last one passes, so a
 * failed parse leaves the caller's old contents untouched.
 */
#include "game/wallet/ItemDatabase.h"

#include <nlohmann/json.hpp>

#include "engine/scene/Codecs.h"

namespace game {

bool ItemDatabase::Parse(const std::string& text, const std::string& source, ItemDatabase& out, std::string& error) {
  // With exceptions off, malformed text comes back as a discarded value, which the next test
  // catches.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
  if (j.is_discarded()) {
    error = source + ": not valid JSON";
    return false;
  }
  if (!j.is_object() || !j.contains("mDatas") || !j["mDatas"].is_array()) {
    error = source + ": expected an object with an array \"mDatas\"";
    return false;
  }
  ItemDatabase db;
  const nlohmann::json& list = j["mDatas"];
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string at = source + ": mDatas[" + std::to_string(i) + "]";
    if (!list[i].is_object()) {
      error = at + ": expected an object, found " + sky::Describe(list[i]);
      return false;
    }
    Data d;
    // Pairing each key with a member pointer lets one body check all three names. A null counts as
    // unset, while a number in the third item's mMesh fails at mDatas[2].mMesh.
    for (auto [name, member] : {std::pair{"mMesh", &Data::mMesh}, {"mPrefab", &Data::mPrefab}, {"mSprite", &Data::mSprite}}) {
      if (!list[i].contains(name)) continue;  // an unset reference stays empty
      const nlohmann::json& v = list[i][name];
      if (!v.is_string() && !v.is_null()) {
        error = at + "." + name + ": expected a name, found " + sky::Describe(v);
        return false;
      }
      if (v.is_string()) d.*member = v.get<std::string>();
    }
    db.mDatas.push_back(std::move(d));
  }
  out = std::move(db);
  return true;
}

void ItemDatabase::Register() {
  sky::RecordBuilder<Data>().Field("mMesh", &Data::mMesh, "procedural mesh name").Field("mPrefab", &Data::mPrefab, "object template name").Field("mSprite", &Data::mSprite, "2D image name");
}

}  // namespace game
