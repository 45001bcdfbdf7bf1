#include "game/wallet/MoneyManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Widgets.h"
#include "game/wallet/RegisterWallet.h"

namespace game {
namespace {

constexpr float kFrame = 0.05f;  ///< s: four frames per 0.2 s half of the pulse

// The label and its container differ in scale on purpose: the pulse reads the label, writes the
// container.
constexpr const char* kWalletScene = R"({
  "objects": [
    {"id": "container", "name": "MoneyContainer", "scale": [3, 3, 3], "children": [
      {"id": "label", "name": "MoneyText", "scale": [1, 2, 1], "components": [{"type": "Text"}]}]},
    {"id": "wallet", "name": "Wallet", "components": [
      {"type": "MoneyManager", "_textMoney": "#label", "_textContainer": "#container"}]}
  ]})";

class MoneyManagerTest : public ::testing::Test {
 protected:
  MoneyManagerTest() {
    sky::Log::SetStderr(false);
    sky::RegisterUiTypes();
    RegisterWalletTypes();
    std::string pattern = (std::filesystem::path(testing::TempDir()) / "skyhop-wallet-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    prefsFile_ = folder_ / "prefs.json";
  }
  ~MoneyManagerTest() override {
    scene_.reset();
    prefs_.reset();
    std::filesystem::remove_all(folder_);
    sky::Log::SetStderr(true);
  }

  MoneyManager& Start() {
    prefs_ = std::make_unique<sky::PrefsStore>(prefsFile_);
    scene_ = std::make_unique<sky::Scene>();
    scene_->SetService<sky::PrefsStore>(prefs_.get());
    const sky::LoadResult r = sky::SceneLoader::LoadText(*scene_, kWalletScene, "wallet.json");
    EXPECT_TRUE(r.ok) << r.error;
    scene_->Step(kFrame);
    return *scene_->FindById("wallet")->GetComponent<MoneyManager>();
  }
  std::string Label() { return scene_->FindById("label")->GetComponent<sky::Text>()->text; }
  sky::vec3 ContainerScale() { return scene_->FindById("container")->transform().localScale(); }

  std::filesystem::path folder_;
  std::filesystem::path prefsFile_;
  std::unique_ptr<sky::PrefsStore> prefs_;
  std::unique_ptr<sky::Scene> scene_;
  sky::MemoryLog log_;
};

TEST_F(MoneyManagerTest, FirstLaunchShowsZeroAndTheBalanceMayGoBelowZero) {
  MoneyManager& wallet = Start();
  EXPECT_EQ(MoneyManager::Instance.get(), &wallet);
  EXPECT_EQ(Label(), "0");
  wallet.UpdateMoney(50);
  wallet.UpdateMoney(-80);
  EXPECT_EQ(wallet.GetCurrentMoney(), -30);
  EXPECT_EQ(Label(), "-30");
  EXPECT_EQ(prefs_->GetInt("money", 0), -30) << "stored at once";

  // The next launch reads the stored balance.
  prefs_->Flush();
  MoneyManager& again = Start();
  EXPECT_EQ(again.money, -30);
  EXPECT_EQ(Label(), "-30");
}

TEST_F(MoneyManagerTest, SumsBeyondThe32BitRangeStopAtItsEnds) {
  struct Case {
    int start, add, expected;
  };
  const int max = std::numeric_limits<int>::max();
  const int min = std::numeric_limits<int>::min();
  const Case cases[] = {{max - 5, 10, max}, {min + 5, -10, min}, {max, min, -1}, {-5, max, max - 5}};
  MoneyManager& wallet = Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.add));
    wallet.money = c.start;
    wallet.UpdateMoney(c.add);
    EXPECT_EQ(wallet.money, c.expected);
    EXPECT_EQ(prefs_->GetInt("money", 0), c.expected);
  }
}

TEST_F(MoneyManagerTest, ThePulseGrowsFromTheLabelsScaleToOnePointTwoAndBackInPointTwoSecondsEach) {
  MoneyManager& wallet = Start();
  const sky::vec3 base{1, 2, 1};  // the label's scale
  const sky::vec3 peak = base * 1.2f;
  wallet.UpdateMoney(5);
  // The routine's first step runs at once: elapsed 0 writes the base (the container snaps to the
  // label's scale). Then one step per frame, elapsed growing by the frame time.
  EXPECT_EQ(ContainerScale(), base);
  const float expectedGrow[] = {0.25f, 0.5f, 0.75f};
  for (float t : expectedGrow) {
    scene_->Step(kFrame);
    EXPECT_NEAR(ContainerScale().y, base.y + (peak.y - base.y) * t, 1e-5f);
  }
  scene_->Step(kFrame);  // elapsed reaches 0.2: exact peak, then the shrink starts at elapsed 0
  EXPECT_EQ(ContainerScale(), peak);
  for (int i = 0; i < 3; ++i) scene_->Step(kFrame);
  EXPECT_NEAR(ContainerScale().y, peak.y + (base.y - peak.y) * 0.75f, 1e-5f);
  scene_->Step(kFrame);
  EXPECT_EQ(ContainerScale(), base);
  EXPECT_EQ(scene_->runningRoutineCount(), 0);
}

TEST_F(MoneyManagerTest, ASecondChangeMidPulseStartsAFreshPulseThatEndsExactlyAtTheLabelsScale) {
  MoneyManager& wallet = Start();
  wallet.UpdateMoney(1);
  for (int i = 0; i < 5; ++i) scene_->Step(kFrame);  // into the shrink
  wallet.UpdateMoney(1);
  EXPECT_EQ(ContainerScale(), sky::vec3(1, 2, 1)) << "starts again from the label's scale";
  EXPECT_EQ(scene_->runningRoutineCount(), 1) << "the first pulse was stopped";
  for (int i = 0; i < 8; ++i) scene_->Step(kFrame);
  EXPECT_EQ(ContainerScale(), sky::vec3(1, 2, 1));
}

TEST_F(MoneyManagerTest, ALaterWalletRemovesItselfAndTheFirstKeepsItsBalance) {
  MoneyManager& first = Start();
  first.UpdateMoney(7);
  const sky::LoadResult r = sky::SceneLoader::LoadText(
      *scene_, R"({"objects": [{"id": "wallet2", "components": [{"type": "MoneyManager"}]}]})", "next.json",
      /*replace=*/true);
  ASSERT_TRUE(r.ok) << r.error;
  scene_->Step(kFrame);
  EXPECT_EQ(scene_->FindById("wallet2"), nullptr);
  EXPECT_EQ(MoneyManager::Instance.get(), &first);
  EXPECT_EQ(MoneyManager::Instance->GetCurrentMoney(), 7);
}

// Without a wallet the stand-in logs one error per operation, however often it is asked, until
// a wallet takes Instance; then a later absence is told again.
TEST_F(MoneyManagerTest, WithoutAWalletEachOperationLogsOneError) {
  MoneyManager::Instance.Reset();
  for (int i = 0; i < 3; ++i) {
    MoneyManager::Instance->UpdateMoney(5);
    EXPECT_EQ(MoneyManager::Instance->GetCurrentMoney(), 0);
  }
  EXPECT_EQ(log_.Count(sky::LogLevel::Error), 2);
  EXPECT_TRUE(log_.Contains("MoneyManager.Instance: no wallet in the scene; UpdateMoney does nothing"));
  EXPECT_TRUE(log_.Contains("MoneyManager.Instance: no wallet in the scene; GetCurrentMoney does nothing"));

  MoneyManager& wallet = Start();
  MoneyManager::Instance->UpdateMoney(5);
  EXPECT_EQ(wallet.GetCurrentMoney(), 5);
  scene_.reset();  // the wallet goes with its scene
  MoneyManager::Instance->UpdateMoney(5);
  EXPECT_EQ(log_.Count(sky::LogLevel::Error), 3);
}

}  // namespace
}  // namespace game

