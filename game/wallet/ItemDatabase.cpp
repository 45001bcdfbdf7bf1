#include "game/wallet/ItemDatabase.h"

#include <nlohmann/json.hpp>

#include "engine/scene/Codecs.h"

namespace game {

bool ItemDatabase::Parse(const std::string& text, const std::string& source, ItemDatabase& out, std::string& error) {
  Register();
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
  if (j.is_discarded()) {
    error = source + ": not valid JSON";
    return false;
  }
  if (!j.is_object() || !j.contains("mDatas")) {
    error = source + ": expected an object with \"mDatas\"";
    return false;
  }
  ItemDatabase db;
  sky::ReadContext ctx;
  try {
    sky::Codec<std::vector<Data>>::Read(db.mDatas, j["mDatas"], ctx);
  } catch (const sky::CodecError& e) {
    error = source + ": mDatas: " + e.what();
    return false;
  }
  out = std::move(db);
  return true;
}

void ItemDatabase::Register() {
  sky::RecordBuilder<Data>().Field("mMesh", &Data::mMesh).Field("mPrefab", &Data::mPrefab).Field("mSprite", &Data::mSprite);
}

}  // namespace game
