/*
 * Drives the skin selector, the player's mesh swap, the sliding panel and the item list through
 * small scenes and JSON texts. A selector step changes its index, shows the matching preview child
 * and has the player's component copy the mesh name of the skin at that index. An index with no
 * skin logs an error and leaves the mesh alone. The fixture loads one scene and steps it once, so
 * its tests begin with skin 0 applied and the panel already moved. The last test repeats the
 * selector's steps on a drawn character and compares the shapes it produces.
 */
#include <gtest/gtest.h>

#include "engine/anim/ProceduralCharacter.h"
#include "engine/anim/RegisterAnim.h"
#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/scene/SceneLoader.h"
#include "game/wallet/ChangeSkin.h"
#include "game/wallet/ItemDatabase.h"
#include "game/wallet/PlayerChangeSkin.h"
#include "engine/ui/Widgets.h"
#include "game/wallet/RegisterWallet.h"
#include "game/wallet/SkinChangeAnimation.h"

namespace game {
namespace {

constexpr const char* kInvalidIndex = "Invalid index. Please provide a valid skin index.";

// The player's own SkinnedMesh is the target, while skin0 to skin2 only supply mesh names. The
// selector has one preview child per skin, and the starting mesh "humanoid" is none of the three,
// so seeing "knight" proves that skin 0 was applied.
constexpr const char* kSkinScene = R"({
  "objects": [
    {"id": "player", "components": [
      {"type": "SkinnedMesh", "mesh": "humanoid", "material": "player"},
      {"type": "PlayerChangeSkin", "skinnedMeshRendererPlayer": "#player",
       "skinnedMeshRenderer": ["#skin0", "#skin1", "#skin2"]}]},
    {"id": "skin0", "components": [{"type": "SkinnedMesh", "mesh": "knight"}]},
    {"id": "skin1", "components": [{"type": "SkinnedMesh", "mesh": "robot"}]},
    {"id": "skin2", "components": [{"type": "SkinnedMesh", "mesh": "cat"}]},
    {"id": "selector", "components": [{"type": "ChangeSkin", "playerChangeSkin": "#player"}], "children": [
      {"id": "preview0"}, {"id": "preview1"}, {"id": "preview2"}]},
    {"id": "panel", "position": [0, 0, 0], "components": [{"type": "SkinChangeAnimation", "finalPosition": [100, 0, 0]}]}
  ]})";

class SkinsTest : public ::testing::Test {
 protected:
  SkinsTest() {
    sky::Log::SetStderr(false);
    sky::RegisterUiTypes();
    RegisterWalletTypes();
    const sky::LoadResult r = sky::SceneLoader::LoadText(scene_, kSkinScene, "skins.json");
    EXPECT_TRUE(r.ok) << r.error;
    // The first frame starts the components. The expected values in the tests count from after
    // this step.
    scene_.Step(1.0f / 60);
    selector_ = scene_.FindById("selector")->GetComponent<ChangeSkin>();
  }
  ~SkinsTest() override { sky::Log::SetStderr(true); }

  std::string PlayerMesh() { return scene_.FindById("player")->GetComponent<sky::SkinnedMesh>()->mesh; }
  /// "100" = preview 0 shown, others hidden.
  std::string Previews() {
    std::string out;
    // Reads each object's own active flag, giving one character per preview in index order.
    for (int i = 0; i < 3; ++i) out += scene_.FindById("preview" + std::to_string(i))->activeSelf() ? '1' : '0';
    return out;
  }

  sky::Scene scene_;
  sky::MemoryLog log_;
  // Points into scene_, which owns the component, so it is valid only while the selector object
  // exists.
  ChangeSkin* selector_ = nullptr;
};

TEST_F(SkinsTest, TheStartShowsSkinZeroAndStepsOfOneWrapBothWays) {
  EXPECT_EQ(selector_->skinAmount, 3);
  EXPECT_EQ(Previews(), "100");
  EXPECT_EQ(PlayerMesh(), "knight");
  struct Step {
    int change, index;
    const char* previews;
    const char* mesh;
  };
  // Each row continues from the one before. From index 0 a change of -1 would give -1 and wraps to
  // 2; from 2 a change of 1 would give 3, the skin count, and wraps to 0.
  const Step steps[] = {{-1, 2, "001", "cat"}, {1, 0, "100", "knight"}, {1, 1, "010", "robot"},
                        {1, 2, "001", "cat"}, {1, 0, "100", "knight"}};
  for (const Step& s : steps) {
    selector_->ChangeSkinPlayer(s.change);
    EXPECT_EQ(selector_->currentSkinIndex, s.index);
    EXPECT_EQ(Previews(), s.previews);
    EXPECT_EQ(PlayerMesh(), s.mesh);
  }
  EXPECT_EQ(log_.Count(sky::LogLevel::Error), 0);
}

TEST_F(SkinsTest, AStepOfTwoFromTheLastSkinOverrunsLogsTheErrorAndTheNextStepBackWraps) {
  selector_->ChangeSkinPlayer(-1);  // skin 2, the last
  // 2 + 2 = 4 is past the count of 3 and is kept as it is, so no preview matches and the mesh swap
  // is refused with the logged error.
  selector_->ChangeSkinPlayer(2);
  EXPECT_EQ(selector_->currentSkinIndex, 4);
  EXPECT_EQ(Previews(), "000");
  EXPECT_EQ(PlayerMesh(), "cat") << "the character keeps its mesh";
  ASSERT_EQ(log_.Count(sky::LogLevel::Error), 1);
  EXPECT_EQ(log_.lines().back().text, kInvalidIndex);

  // 4 - 1 = 3 equals the count, which is the value that wraps to 0, so the selector is back on a
  // real skin.
  selector_->ChangeSkinPlayer(-1);  // lands on skinAmount exactly
  EXPECT_EQ(selector_->currentSkinIndex, 0);
  EXPECT_EQ(PlayerMesh(), "knight");
}

TEST_F(SkinsTest, AnIndexOutsideTheSkinsChangesNothing) {
  auto* skin = scene_.FindById("player")->GetComponent<PlayerChangeSkin>();
  // Just below the range, the first index past its end, and one far outside.
  for (int index : {-1, 3, 1000}) {
    // Cleared on each round so that the single expected line belongs to this index alone.
    log_.Clear();
    skin->ChangeSkin(index);
    ASSERT_EQ(log_.lines().size(), 1u) << index;
    EXPECT_EQ(log_.lines()[0].level, sky::LogLevel::Error);
    EXPECT_EQ(log_.lines()[0].text, kInvalidIndex);
  }
  EXPECT_EQ(PlayerMesh(), "knight");
  skin->ChangeSkin(1);
  EXPECT_EQ(PlayerMesh(), "robot");
  EXPECT_EQ(scene_.FindById("player")->GetComponent<sky::SkinnedMesh>()->material, "player")
      << "only the geometry is swapped";
}

TEST_F(SkinsTest, ThePanelCoversATenthOfTheWayPerFrameAndRestartsFromItsCreationPlaceWhenShownAgain) {
  sky::SceneObject* panel = scene_.FindById("panel");
  // The frame that started the scene already moved it once: 10 units.
  EXPECT_NEAR(panel->transform().localPosition().x, 10.0f, 1e-4f);
  // A tenth of the remaining way: 10 + (100 - 10) / 10 = 19, and the next frame gives 19 + 81 / 10
  // = 27.1.
  scene_.Step(1.0f / 60);
  EXPECT_NEAR(panel->transform().localPosition().x, 19.0f, 1e-4f);
  scene_.Step(1.0f / 30);  // the step is per frame, whatever the frame's length
  EXPECT_NEAR(panel->transform().localPosition().x, 27.1f, 1e-4f);

  // Hiding puts the panel back at its creation place at once, without waiting for a frame. The
  // first frame after it is shown again therefore gives 10, where carrying on from 27.1 would have
  // given 34.39.
  panel->SetActive(false);
  EXPECT_EQ(panel->transform().localPosition(), sky::vec3(0.0f));
  panel->SetActive(true);
  scene_.Step(1.0f / 60);
  EXPECT_NEAR(panel->transform().localPosition().x, 10.0f, 1e-4f);
}

TEST(ItemDatabaseTest, LoadsItsListAndNamesTheBadField) {
  ItemDatabase db;
  std::string error;
  ASSERT_TRUE(ItemDatabase::Parse(R"({"mDatas": [{"mMesh": "cat", "mPrefab": "CatRunner", "mSprite": "cat_icon"}]})",
                                  "items.json", db, error))
      << error;
  ASSERT_EQ(db.mDatas.size(), 1u);
  EXPECT_EQ(db.mDatas[0], (ItemDatabase::Data{"cat", "CatRunner", "cat_icon"}));

  // A number where a string is expected fails the parse, and the message has to name both the
  // source and the field so that the bad entry can be found.
  EXPECT_FALSE(ItemDatabase::Parse(R"({"mDatas": [{"mMesh": 3}]})", "items.json", db, error));
  EXPECT_NE(error.find("items.json"), std::string::npos) << error;
  EXPECT_NE(error.find("mMesh"), std::string::npos) << error;
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// The selector dresses the drawn figure: each skin it steps to is another set of shapes.
TEST(SkinsOnTheFigureTest, EachStepOfTheSelectorChangesTheShapesTheCharacterIsDrawnWith) {
  // There is no fixture here, so the test silences stderr itself and turns it back on in its last
  // line.
  sky::Log::SetStderr(false);
  sky::RegisterUiTypes();
  sky::RegisterAnimTypes();
  RegisterWalletTypes();
  sky::Scene scene;
  // The three skin objects are inactive and serve only as mesh sources, so the selector must be
  // able to read a mesh from an object that is not shown.
  const sky::LoadResult r = sky::SceneLoader::LoadText(scene, R"({"objects": [
    {"id": "player", "components": [
      {"type": "SkinnedMesh", "mesh": "runner", "material": "hero"}, {"type": "ProceduralCharacter"},
      {"type": "PlayerChangeSkin", "skinnedMeshRendererPlayer": "#player", "skinnedMeshRenderer": ["#a", "#b", "#c"]}]},
    {"id": "a", "active": false, "components": [{"type": "SkinnedMesh", "mesh": "runner"}]},
    {"id": "b", "active": false, "components": [{"type": "SkinnedMesh", "mesh": "robot"}]},
    {"id": "c", "active": false, "components": [{"type": "SkinnedMesh", "mesh": "knight"}]},
    {"id": "selector", "components": [{"type": "ChangeSkin", "playerChangeSkin": "#player"}], "children": [
      {"id": "p0"}, {"id": "p1"}, {"id": "p2"}]}]})", "figure.json");
  ASSERT_TRUE(r.ok) << r.error;
  scene.Step(1.0f / 60);
  auto* figure = scene.FindById("player")->GetComponent<sky::ProceduralCharacter>();
  // Collects the draw items afresh on every call, so the result reflects the skin worn at that
  // moment, with no frame needed after a change.
  auto shapes = [&] {
    std::vector<sky::DrawItem> items;
    figure->CollectDrawItems(items);
    std::vector<std::string> meshes;
    for (const auto& item : items) meshes.push_back(item.mesh);
    return meshes;
  };
  auto* selector = scene.FindById("selector")->GetComponent<ChangeSkin>();
  std::vector<std::vector<std::string>> seen{shapes()};
  // Starting from skin 0, the steps reach 1, 2 and 0 again, so seen ends with four entries and the
  // last must equal the first.
  for (int step = 0; step < 3; ++step) {
    selector->ChangeSkinPlayer(1);
    seen.push_back(shapes());
  }
  EXPECT_EQ(figure->skin().name, "runner");  // round again
  EXPECT_EQ(seen[3], seen[0]);
  EXPECT_NE(seen[1], seen[0]);
  EXPECT_NE(seen[2], seen[1]);
  EXPECT_NE(seen[2], seen[0]);
  sky::Log::SetStderr(true);
}

}  // namespace
}  // namespace game
