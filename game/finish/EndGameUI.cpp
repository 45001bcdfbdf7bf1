#include "game/finish/EndGameUI.h"

#include <algorithm>
#include <memory>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/Registry.h"
#include "game/common/GameTrace.h"
#include "game/common/Prefs.h"
#include "game/common/SceneErrors.h"
#include "game/finish/Leaderboard.h"
#include "game/run/PlayerLevelBehaviour.h"
#include "game/run/StartGameLogic.h"
#include "game/run/Timer.h"
#include "sdk/leaderboard/LeaderboardClient.h"
#include "sdk/leaderboard/PlayerNameRule.h"

namespace game {

namespace {
constexpr const char* kType = "EndGameUI";
constexpr float kNoRecord = -1.0f;  ///< the clock's storedTime before the first finished run

/// A rule's reason as the alert shows it: a sentence with a capital.
std::string AsSentence(std::string reason) {
  if (!reason.empty() && reason[0] >= 'a' && reason[0] <= 'z') reason[0] = static_cast<char>(reason[0] - 'a' + 'A');
  return reason;
}

/// Only spaces (or nothing): told apart in the game lines, where a typed name is hard to read.
bool IsBlank(std::string_view name) { return name.find_first_not_of(' ') == std::string_view::npos; }
}  // namespace

bool EndGameUI::IsRefusedName(std::string_view name) { return !sky::sdk::CheckPlayerName(name).empty(); }

void EndGameUI::Start() {
  if (sky::SceneObject* canvas = Require(*this, kType, canvasEndGame, "canvasEndGame")) canvas->SetActive(false);
  if (sky::SceneObject* alert = AlertNameTakenObject.get())
    if (const sky::Text* text = alert->GetComponent<sky::Text>()) alertTakenText_ = text->text;
  Leaderboard* board = Require(*this, kType, leaderboard, "leaderboard");
  std::string key;
  if (board && board->GetPublicKey(key)) StartRoutine(FetchUsernames(std::move(key)));
  // A record the client sends again by itself (after a dropped network, or at this launch) can
  // still find its name taken: the same refused-name flow as at the finish.
  if (auto* client = scene().GetService<sky::sdk::LeaderboardClient>())
    client->OnPendingNameRefused([self = sky::Ref<EndGameUI>(this)](const sky::sdk::PendingUpload& upload,
                                                                     const sky::sdk::NameRefusal& refusal) {
      EndGameUI* me = self.get();
      if (!me) return;
      TraceGame("upload refused", {{"name", upload.username}, {"score", upload.score}, {"reason", refusal.reason}});
      me->OnNameRefused(upload.username, static_cast<float>(upload.score), refusal);
    });
}

sky::Routine EndGameUI::FetchUsernames(std::string publicKey) {
  auto* client = scene().GetService<sky::sdk::LeaderboardClient>();
  if (!client) {
    ReportSceneError(*this, kType, "leaderboard", "no leaderboard client in this scene: the name check has no names");
    co_return;
  }
  auto fetched = std::make_shared<bool>(false);
  client->GetEntries(publicKey, [self = sky::Ref<EndGameUI>(this), fetched](std::vector<sky::sdk::LeaderboardEntry> entries) {
    if (EndGameUI* me = self.get())
      for (const auto& entry : entries) me->allUsernames.push_back(entry.username);
    *fetched = true;
  });
  // Frame after frame until the answer; a fetch that fails never answers, and the wait blocks
  // nothing else.
  while (!*fetched) co_await sky::NextFrame{};
}

void EndGameUI::ShowPlayerInputPanel() {
  Timer* clock = Require(*this, kType, timer, "timer");
  sky::SceneObject* panel = Require(*this, kType, playerInputPanel, "playerInputPanel");
  if (!clock || !panel) return;
  clock->EndGame();
  panel->SetActive(true);
  // Why the last name went, or why a name an older build stored is no name.
  std::string reason = refusalReason_;
  if (reason.empty()) {
    const std::string stored = Prefs(*this).GetString(PlayerName, "");
    if (!stored.empty()) reason = AsSentence(sky::sdk::CheckPlayerName(stored));
  }
  if (!reason.empty())
    if (sky::SceneObject* alert = Require(*this, kType, AlertNameTakenObject, "AlertNameTakenObject"))
      ShowAlert(*alert, reason);
  TraceGame("panel shown", {{"panel", "name"}});
}

void EndGameUI::ShowAlert(sky::SceneObject& alert, const std::string& text) {
  alert.SetActive(true);
  if (sky::Text* shown = alert.GetComponent<sky::Text>()) shown->SetText(text);
}

bool EndGameUI::IsNameTaken(const std::string& playerNameCheck) const {
  return std::find(allUsernames.begin(), allUsernames.end(), playerNameCheck) != allUsernames.end();
}

void EndGameUI::SavePlayerName() {
  sky::InputField* field = Require(*this, kType, playerName, "playerName");
  if (!field) return;
  // The alert and the panel are only shown and hidden: without them the name is still checked.
  sky::SceneObject* alert = Require(*this, kType, AlertNameTakenObject, "AlertNameTakenObject");
  const std::string typed = field->text;
  // A name the service would refuse is never stored: every upload under it would fail, and a
  // stored name is never asked for again.
  if (const std::string why = sky::sdk::CheckPlayerName(typed); !why.empty()) {
    TraceGame("name refused", {{"name", typed}, {"reason", IsBlank(typed) ? std::string("blank") : why}});
    if (alert) ShowAlert(*alert, AsSentence(why));
    return;
  }
  if (IsNameTaken(typed)) {
    TraceGame("name refused", {{"name", typed}, {"reason", "taken"}});
    if (alert) ShowAlert(*alert, alertTakenText_);
    return;
  }
  if (alert) alert->SetActive(false);
  sky::PrefsStore& prefs = Prefs(*this);
  prefs.SetString(PlayerName, typed);
  prefs.Flush();
  sky::Log::Info("player name is => " + prefs.GetString(PlayerName, ""));
  TraceGame("name stored", {{"name", typed}});
  if (sky::SceneObject* panel = Require(*this, kType, playerInputPanel, "playerInputPanel")) panel->SetActive(false);
  refusalReason_.clear();
  if (refusedRunTime_) {
    // The panel came back over the end canvas: the finish is done, only its upload is sent again.
    const float runTime = *refusedRunTime_;
    refusedRunTime_.reset();
    // Pending like the finish's own upload, made durable before it is sent.
    if (Leaderboard* board = Require(*this, kType, leaderboard, "leaderboard")) {
      const std::string run = AddPendingUpload(*board, runTime);
      if (!run.empty()) prefs.Flush();
      (void)UploadTime(*board, runTime, run);
    }
    return;
  }
  SpawnEndGameCanvas();
}

void EndGameUI::SpawnEndGameCanvas() {
  // Only the clock is needed for the finish itself (the record, the saved run); each widget and
  // the board are needed only by their own step, which a missing one skips.
  Timer* clock = Require(*this, kType, timer, "timer");
  if (!clock) return;
  const auto show = [this](const sky::Ref<sky::SceneObject>& ref, const char* field, bool shown) {
    if (sky::SceneObject* o = Require(*this, kType, ref, field)) o->SetActive(shown);
  };
  const auto showRecord = [&] {
    show(previousRecordGameobject, "previousRecordGameobject", true);
    if (sky::Text* recordText = Require(*this, kType, previousRecordText, "previousRecordText"))
      recordText->SetText("Record " + clock->FormatTimeText(clock->storedTime));
  };
  std::string run;
  const auto upload = [&]() -> std::optional<sky::sdk::NameRefusal> {
    if (Leaderboard* board = Require(*this, kType, leaderboard, "leaderboard")) return UploadTime(*board, clock->currentTime, run);
    return std::nullopt;
  };

  clock->EndGame();
  // A time about to become the best is made a pending upload first, so the clock's write of the
  // record makes both durable at once: neither a crash nor a dropped network can leave a best
  // time that the board never gets.
  if (clock->BeatsStoredRecord())
    if (Leaderboard* board = leaderboard.get()) run = AddPendingUpload(*board, clock->currentTime);
  // Runs the record operation: storedTime is now the best from before this run (or -1), and a
  // first or better time is already stored and flushed.
  const std::string runTime = "Current Time " + clock->GetCurrentTimeElapsedText();
  if (sky::Text* runText = Require(*this, kType, textCurrentTime, "textCurrentTime")) runText->SetText(runTime);
  const char* record = clock->storedTime == kNoRecord            ? "first"
                       : clock->storedTime > clock->currentTime ? "new record"
                                                                 : "not beaten";
  nlohmann::json finished = {{"timeText", clock->FormatTimeText(clock->currentTime)},
                             {"runTime", clock->currentTime},
                             {"record", record}};
  if (clock->storedTime != kNoRecord) finished["previousBest"] = clock->FormatTimeText(clock->storedTime);
  TraceGame("finished", std::move(finished));
  std::optional<sky::sdk::NameRefusal> refused;
  if (clock->storedTime == kNoRecord) {
    show(TopBanner, "TopBanner", true);
    show(previousRecordGameobject, "previousRecordGameobject", false);
    refused = upload();
  } else if (clock->storedTime > clock->currentTime) {
    show(TopBanner, "TopBanner", true);
    showRecord();
    sky::Log::Info("current record is better");
    refused = upload();
  } else {
    show(TopBanner, "TopBanner", false);
    showRecord();
  }

  // The finished run can no longer be continued.
  sky::PrefsStore& prefs = Prefs(*this);
  prefs.SetInt(StartGameLogic::LevelPreviousGame, 0);
  prefs.SetFloat(StartGameLogic::TimePreviousGame, 0.0f);
  prefs.Flush();
  show(canvasEndGame, "canvasEndGame", true);
  if (refused) OnNameRefused(prefs.GetString(PlayerName, ""), clock->currentTime, *refused);
}

std::string EndGameUI::AddPendingUpload(Leaderboard& board, float runTime) {
  const std::string name = Prefs(*this).GetString(PlayerName, "");
  return IsRefusedName(name) ? std::string() : board.AddPendingEntry(name, runTime);
}

std::optional<sky::sdk::NameRefusal> EndGameUI::UploadTime(Leaderboard& board, float runTime, const std::string& run) {
  const std::string name = Prefs(*this).GetString(PlayerName, "");
  if (name.empty()) {
    sky::Log::Warning("no player name is stored: the run time is not uploaded");
    TraceGame("upload skipped", {{"reason", "no player name is stored"}});
    return std::nullopt;
  }
  // A stored name from an older build that the service would refuse is refused here, unsent.
  if (std::string why = sky::sdk::CheckPlayerName(name); !why.empty()) return sky::sdk::NameRefusal{false, std::move(why)};
  board.SetLeaderboardEntry(name, runTime, run, [self = sky::Ref<EndGameUI>(this), name, runTime](const auto& refusal) {
    if (EndGameUI* me = self.get()) me->OnNameRefused(name, runTime, refusal);
  });
  return std::nullopt;
}

void EndGameUI::OnNameRefused(const std::string& refusedName, float runTime, const sky::sdk::NameRefusal& refusal) {
  sky::PrefsStore& prefs = Prefs(*this);
  // A name chosen since the upload was sent is not the one refused. The best time stays.
  if (prefs.GetString(PlayerName, "") == refusedName) {
    prefs.SetString(PlayerName, "");
    prefs.Flush();
  }
  if (refusal.takenByAnotherDevice) allUsernames.push_back(refusedName);
  refusalReason_ = refusal.takenByAnotherDevice ? alertTakenText_ : AsSentence(refusal.reason);
  const sky::SceneObject* canvas = canvasEndGame.get();
  if (!canvas || !canvas->activeSelf()) return;  // the next finish asks for a name with the reason
  sky::SceneObject* panel = Require(*this, kType, playerInputPanel, "playerInputPanel");
  sky::SceneObject* alert = Require(*this, kType, AlertNameTakenObject, "AlertNameTakenObject");
  if (!panel || !alert) return;
  refusedRunTime_ = runTime;
  panel->SetActive(true);
  ShowAlert(*alert, refusalReason_);
}

void EndGameUI::ResetLevel() {
  Timer* clock = Require(*this, kType, timer, "timer");
  PlayerLevelBehaviour* player = Require(*this, kType, playerLevelBehaviour, "playerLevelBehaviour");
  if (!clock || !player) return;
  clock->StartGame();
  if (sky::SceneObject* canvas = Require(*this, kType, canvasEndGame, "canvasEndGame")) canvas->SetActive(false);
  if (refusedRunTime_) {
    // A name panel that came back over the end canvas goes with it; the next finish asks again.
    refusedRunTime_.reset();
    if (sky::SceneObject* panel = playerInputPanel.get()) panel->SetActive(false);
  }
  clock->ResetCurrentTime();
  player->ResetPlayerLevel();
  if (Leaderboard* board = Require(*this, kType, leaderboard, "leaderboard")) board->GetLeaderboard();
}

void EndGameUI::Register() {
  sky::Registry::Instance()
      .Type<EndGameUI>(kType)
      .Needs("textCurrentTime", &EndGameUI::textCurrentTime, "the run time on the end canvas")
      .Needs("timer", &EndGameUI::timer, "the run clock")
      .Needs("playerLevelBehaviour", &EndGameUI::playerLevelBehaviour, "level progression on the character")
      .Needs("canvasEndGame", &EndGameUI::canvasEndGame, "the end canvas")
      .Needs("previousRecordGameobject", &EndGameUI::previousRecordGameobject, "the line showing the previous best time")
      .Needs("previousRecordText", &EndGameUI::previousRecordText, "text of that line")
      .Needs("TopBanner", &EndGameUI::TopBanner, "shown for a first finished run or a new best")
      .Needs("leaderboard", &EndGameUI::leaderboard, "uploads times and refreshes the board")
      .Needs("playerInputPanel", &EndGameUI::playerInputPanel, "the name panel")
      .Needs("playerName", &EndGameUI::playerName, "where the player types the name")
      .Needs("AlertNameTakenObject", &EndGameUI::AlertNameTakenObject, "shown when the typed name is taken")
      .State("allUsernames", &EndGameUI::allUsernames, "user names fetched from the leaderboard at start")
      .Watch("PlayerName", [](const EndGameUI&) { return sky::json(PlayerName); }, "prefs key of the stored player name")
      .Op("ShowPlayerInputPanel", &EndGameUI::ShowPlayerInputPanel)
      .Op("SavePlayerName", &EndGameUI::SavePlayerName)
      .Op("SpawnEndGameCanvas", &EndGameUI::SpawnEndGameCanvas)
      .Op("ResetLevel", &EndGameUI::ResetLevel);
}

}  // namespace game
