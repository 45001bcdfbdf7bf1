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

namespace game {

namespace {
constexpr const char* kType = "EndGameUI";
constexpr float kNoRecord = -1.0f;  ///< the clock's storedTime before the first finished run

// Length of the white-space code point at the start of `s` (0 when it is none): ASCII white
// space and the Unicode space separators a phone keyboard can type.
size_t WhiteSpaceLength(std::string_view s) {
  const auto byte = [&s](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = byte(0);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && s.size() >= 2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (s.size() < 3) return 0;
  const unsigned b1 = byte(1), b2 = byte(2);
  if (c == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;                  // U+1680
  if (c == 0xE2 && b1 == 0x80 && (b2 <= 0x8B || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;  // U+2000-200B, 2028, 2029, 202F
  if (c == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;                  // U+205F
  if (c == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;                  // U+3000
  if (c == 0xEF && b1 == 0xBB && b2 == 0xBF) return 3;                  // U+FEFF
  return 0;
}
}  // namespace

bool EndGameUI::IsBlankName(std::string_view name) {
  while (!name.empty()) {
    const size_t n = WhiteSpaceLength(name);
    if (n == 0) return false;
    name.remove_prefix(n);
  }
  return true;
}

void EndGameUI::Start() {
  if (sky::SceneObject* canvas = Require(*this, kType, canvasEndGame, "canvasEndGame")) canvas->SetActive(false);
  Leaderboard* board = Require(*this, kType, leaderboard, "leaderboard");
  std::string key;
  if (board && board->GetPublicKey(key)) StartRoutine(FetchUsernames(std::move(key)));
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
  TraceGame("panel shown", {{"panel", "name"}});
}

bool EndGameUI::IsNameTaken(const std::string& playerNameCheck) const {
  return std::find(allUsernames.begin(), allUsernames.end(), playerNameCheck) != allUsernames.end();
}

void EndGameUI::SavePlayerName() {
  sky::InputField* field = Require(*this, kType, playerName, "playerName");
  sky::SceneObject* alert = Require(*this, kType, AlertNameTakenObject, "AlertNameTakenObject");
  sky::SceneObject* panel = Require(*this, kType, playerInputPanel, "playerInputPanel");
  if (!field || !alert || !panel) return;
  const std::string typed = field->text;
  // A blank name would be an anonymous board row, and the next finish would ask again: the
  // confirm does nothing until a real name is typed.
  if (IsBlankName(typed)) {
    TraceGame("name refused", {{"name", typed}, {"reason", "blank"}});
    return;
  }
  if (IsNameTaken(typed)) {
    TraceGame("name refused", {{"name", typed}, {"reason", "taken"}});
    alert->SetActive(true);
    return;
  }
  alert->SetActive(false);
  sky::PrefsStore& prefs = Prefs(*this);
  prefs.SetString(PlayerName, typed);
  prefs.Flush();
  sky::Log::Info("player name is => " + prefs.GetString(PlayerName, ""));
  TraceGame("name stored", {{"name", typed}});
  panel->SetActive(false);
  SpawnEndGameCanvas();
}

void EndGameUI::SpawnEndGameCanvas() {
  Timer* clock = Require(*this, kType, timer, "timer");
  sky::Text* runText = Require(*this, kType, textCurrentTime, "textCurrentTime");
  sky::SceneObject* banner = Require(*this, kType, TopBanner, "TopBanner");
  sky::SceneObject* recordLine = Require(*this, kType, previousRecordGameobject, "previousRecordGameobject");
  sky::Text* recordText = Require(*this, kType, previousRecordText, "previousRecordText");
  sky::SceneObject* canvas = Require(*this, kType, canvasEndGame, "canvasEndGame");
  Leaderboard* board = Require(*this, kType, leaderboard, "leaderboard");
  if (!clock || !runText || !banner || !recordLine || !recordText || !canvas || !board) return;

  clock->EndGame();
  // A time about to become the best is made a pending upload first, so the clock's write of the
  // record makes both durable at once: neither a crash nor a dropped network can leave a best
  // time that the board never gets.
  const std::string run = clock->BeatsStoredRecord() ? AddPendingUpload(*board, clock->currentTime) : std::string();
  // Runs the record operation: storedTime is now the best from before this run (or -1), and a
  // first or better time is already stored and flushed.
  runText->SetText("Current Time " + clock->GetCurrentTimeElapsedText());
  const char* record = clock->storedTime == kNoRecord            ? "first"
                       : clock->storedTime > clock->currentTime ? "new record"
                                                                 : "not beaten";
  nlohmann::json finished = {{"timeText", clock->FormatTimeText(clock->currentTime)},
                             {"runTime", clock->currentTime},
                             {"record", record}};
  if (clock->storedTime != kNoRecord) finished["previousBest"] = clock->FormatTimeText(clock->storedTime);
  TraceGame("finished", std::move(finished));
  if (clock->storedTime == kNoRecord) {
    banner->SetActive(true);
    recordLine->SetActive(false);
    UploadTime(*board, clock->currentTime, run);
  } else if (clock->storedTime > clock->currentTime) {
    banner->SetActive(true);
    recordLine->SetActive(true);
    recordText->SetText("Record " + clock->FormatTimeText(clock->storedTime));
    sky::Log::Info("current record is better");
    UploadTime(*board, clock->currentTime, run);
  } else {
    banner->SetActive(false);
    recordLine->SetActive(true);
    recordText->SetText("Record " + clock->FormatTimeText(clock->storedTime));
  }

  // The finished run can no longer be continued.
  sky::PrefsStore& prefs = Prefs(*this);
  prefs.SetInt(StartGameLogic::LevelPreviousGame, 0);
  prefs.SetFloat(StartGameLogic::TimePreviousGame, 0.0f);
  prefs.Flush();
  canvas->SetActive(true);
}

std::string EndGameUI::AddPendingUpload(Leaderboard& board, float runTime) {
  const std::string name = Prefs(*this).GetString(PlayerName, "");
  return IsBlankName(name) ? std::string() : board.AddPendingEntry(name, runTime);
}

void EndGameUI::UploadTime(Leaderboard& board, float runTime, const std::string& run) {
  const std::string name = Prefs(*this).GetString(PlayerName, "");
  if (IsBlankName(name)) {
    sky::Log::Warning("no player name is stored: the run time is not uploaded");
    TraceGame("upload skipped", {{"reason", "no player name is stored"}});
    return;
  }
  board.SetLeaderboardEntry(name, runTime, run);
}

void EndGameUI::ResetLevel() {
  Timer* clock = Require(*this, kType, timer, "timer");
  sky::SceneObject* canvas = Require(*this, kType, canvasEndGame, "canvasEndGame");
  PlayerLevelBehaviour* player = Require(*this, kType, playerLevelBehaviour, "playerLevelBehaviour");
  Leaderboard* board = Require(*this, kType, leaderboard, "leaderboard");
  if (!clock || !canvas || !player || !board) return;
  clock->StartGame();
  canvas->SetActive(false);
  clock->ResetCurrentTime();
  player->ResetPlayerLevel();
  board->GetLeaderboard();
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
      .Op("ShowPlayerInputPanel", &EndGameUI::ShowPlayerInputPanel)
      .Op("SavePlayerName", &EndGameUI::SavePlayerName)
      .Op("SpawnEndGameCanvas", &EndGameUI::SpawnEndGameCanvas)
      .Op("ResetLevel", &EndGameUI::ResetLevel);
}

}  // namespace game
