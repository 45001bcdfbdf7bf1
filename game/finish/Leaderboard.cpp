#include "game/finish/Leaderboard.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneSettings.h"
#include "game/common/GameTrace.h"
#include "game/common/Prefs.h"
#include "game/common/SceneErrors.h"
#include "game/finish/EndGameUI.h"
#include "game/run/TimeText.h"
#include "sdk/leaderboard/LeaderboardClient.h"

namespace game {

namespace {
constexpr const char* kType = "Leaderboard";
constexpr const char* kNoNameYet = " ";  ///< the player's name before one is chosen (matches no real name)
constexpr const char* kKeySetting = "leaderboardPublicKey";
constexpr size_t kPublicKeyDigits = 64;

bool IsPublicKey(const std::string& key) {
  return key.size() == kPublicKeyDigits &&
         std::all_of(key.begin(), key.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void SetAlpha(sky::Image& image, float alpha) {
  sky::Color c = image.color;
  c.a = alpha;  // red, green and blue stay as the scene set them
  image.color = c;
}
}  // namespace

void Leaderboard::Start() {
  // A time the client sent again by itself (its first answer was "still verifying", or the
  // network dropped it) lands after the board was filled: a board in view shows it at once.
  if (auto* client = scene().GetService<sky::sdk::LeaderboardClient>())
    client->OnPendingAccepted([self = sky::Ref<Leaderboard>(this)](const sky::sdk::PendingUpload& upload) {
      Leaderboard* board = self.get();
      std::string key, problem;
      if (board && board->object().activeInHierarchy() && board->ResolvePublicKey(key, problem) && key == upload.publicKey)
        board->GetLeaderboard();
    });
  GetLeaderboard();
}

bool Leaderboard::ResolvePublicKey(std::string& key, std::string& problem) const {
  key = PublicKey;
  if (key.empty())
    if (const auto* settings = scene().GetService<sky::SceneSettings>())
      if (auto it = settings->settings.find(kKeySetting); it != settings->settings.end() && it->is_string())
        key = it->get<std::string>();
  if (IsPublicKey(key)) return true;
  problem = key.empty() ? "no public key: set the field or the scene's settings.leaderboardPublicKey"
                        : "expected 64 lower-case hexadecimal digits, found \"" + key + "\"";
  return false;
}

bool Leaderboard::GetPublicKey(std::string& out) {
  std::string key, problem;
  if (!ResolvePublicKey(key, problem)) {
    ReportSceneError(*this, kType, "PublicKey", problem);
    return false;
  }
  out = std::move(key);
  return true;
}

int Leaderboard::WholeSeconds(float seconds) {
  if (std::isnan(seconds)) return 0;
  const float whole = std::trunc(seconds);
  if (whole >= 2147483648.0f) return std::numeric_limits<int>::max();
  if (whole <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(whole);
}

void Leaderboard::GetLeaderboard() {
  const std::string currentPlayer = Prefs(*this).GetString(EndGameUI::PlayerName, kNoNameYet);
  isPlayerDisplayed = false;
  isPlayerInLeaderboard = false;
  std::string key;
  if (!GetPublicKey(key)) return;
  auto* client = scene().GetService<sky::sdk::LeaderboardClient>();
  if (!client) {
    ReportSceneError(*this, kType, "PublicKey", "no leaderboard client in this scene: the board is never filled");
    return;
  }
  // The panels are not changed until the entries arrive. Only what the rows show is asked for:
  // the best R and the player's own entry with its rank, however large the board.
  const int rows = static_cast<int>(names.size());
  client->GetTopEntries(key, rows, currentPlayer, [self = sky::Ref<Leaderboard>(this), currentPlayer](std::vector<LeaderboardEntry> entries) {
    if (Leaderboard* board = self.get()) board->FillBoard(std::move(entries), currentPlayer);
  });
}

std::string Leaderboard::AddPendingEntry(const std::string& userName, float score) {
  std::string key, problem;
  auto* client = scene().GetService<sky::sdk::LeaderboardClient>();
  // A missing key or client is reported by the upload itself.
  if (!client || !ResolvePublicKey(key, problem)) return {};
  return client->AddPendingUpload(key, userName, WholeSeconds(score));
}

void Leaderboard::SetLeaderboardEntry(const std::string& userName, float score, const std::string& run,
                                      NameRefusedHandler onNameRefused) {
  std::string key;
  if (!GetPublicKey(key)) return;
  auto* client = scene().GetService<sky::sdk::LeaderboardClient>();
  if (!client) {
    ReportSceneError(*this, kType, "PublicKey", "no leaderboard client in this scene: the time is not uploaded");
    return;
  }
  const int seconds = WholeSeconds(score);
  TraceGame("upload sent", {{"name", userName}, {"score", seconds}});
  NameRefusedHandler nameRefused;
  if (onNameRefused)
    nameRefused = [userName, seconds, onNameRefused = std::move(onNameRefused)](const sky::sdk::NameRefusal& refusal) {
      TraceGame("upload refused", {{"name", userName}, {"score", seconds}, {"reason", refusal.reason}});
      onNameRefused(refusal);
    };
  client->UploadNewEntry(
      key, userName, seconds, [userName, seconds](bool) { TraceGame("upload accepted", {{"name", userName}, {"score", seconds}}); },
      [userName, seconds](const std::string& why) {
        TraceGame("upload refused", {{"name", userName}, {"score", seconds}, {"reason", why}});
      },
      std::move(nameRefused), run);
}

bool Leaderboard::RowsAreComplete() {
  const size_t rows = names.size();
  const auto sameLength = [&](size_t n, const char* field) {
    if (n == rows) return true;
    ReportSceneError(*this, kType, field,
                     "has " + std::to_string(n) + " rows but names has " + std::to_string(rows) + ": the lists must match");
    return false;
  };
  if (!sameLength(time.size(), "time") || !sameLength(rank.size(), "rank") ||
      !sameLength(backgroundPlayer.size(), "backgroundPlayer"))
    return false;
  const auto noGaps = [&](const auto& list, const char* field) {
    for (size_t i = 0; i < list.size(); ++i)
      if (!list[i]) {
        ReportSceneError(*this, kType, field, "row " + std::to_string(i) + " is not set or its object is gone");
        return false;
      }
    return true;
  };
  return noGaps(names, "names") && noGaps(time, "time") && noGaps(rank, "rank") &&
         noGaps(backgroundPlayer, "backgroundPlayer");
}

void Leaderboard::FillBoard(std::vector<LeaderboardEntry> entries, const std::string& currentPlayer) {
  if (!RowsAreComplete()) return;
  // The two panels are only shown and hidden: without one the rows are still filled.
  const auto showPanels = [this](bool data) {
    if (sky::SceneObject* p = Require(*this, kType, leaderboardDataPanel, "leaderboardDataPanel")) p->SetActive(data);
    if (sky::SceneObject* p = Require(*this, kType, leaderboardLoadPanel, "leaderboardLoadPanel")) p->SetActive(!data);
  };

  ++fillings_;
  if (entries.empty()) {
    // Nothing to show: the rows keep their previous content behind the loading panel.
    leader_.reset();
    showPanels(false);
    return;
  }
  // Equal times keep the order the client delivered them in.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const LeaderboardEntry& a, const LeaderboardEntry& b) { return a.score < b.score; });
  leader_ = entries.front();
  // The last match counts: with several entries of one name, the slowest. Its rank is its
  // position, unless the service says otherwise: a cut board holds only the best rows and the
  // player's own entry, whose service rank is where it stands on the whole board.
  size_t playerIndex = 0;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].username == currentPlayer) {
      playerIndex = i;
      playerID = entries[i].rank > 0 ? entries[i].rank - 1 : static_cast<int>(i);
      isPlayerInLeaderboard = true;
    }

  const size_t rows = names.size();
  for (size_t row = 0; row < rows; ++row) {
    sky::Text& nameText = *names[row];
    sky::Text& timeText = *time[row];
    sky::Image& background = *backgroundPlayer[row];
    if (row >= entries.size()) {
      nameText.SetText("");
      timeText.SetText("");
      rank[row]->SetActive(false);
      SetAlpha(background, 0.0f);
      if (row + 1 == rows)
        if (sky::Text* rankText = Require(*this, kType, playerRankLast, "playerRankLast"))
          rankText->SetText(std::to_string(rows));
      continue;
    }
    const LeaderboardEntry& entry = entries[row];
    const bool isPlayer = entry.username == currentPlayer;
    SetAlpha(background, isPlayer ? 1.0f : 0.0f);
    if (isPlayer) isPlayerDisplayed = true;
    nameText.SetText(entry.username);
    timeText.SetText(FormatTimeText(static_cast<float>(entry.score)));
    rank[row]->SetActive(true);

    // The last row shows its own rank unless the player ranked below takes it with theirs: a
    // rank left from an earlier filling would be stale.
    if (row + 1 == rows && (isPlayerDisplayed || !isPlayerInLeaderboard))
      if (sky::Text* rankText = Require(*this, kType, playerRankLast, "playerRankLast"))
        rankText->SetText(std::to_string(rows));
    // A player ranked below the visible rows takes the last one, with the real rank.
    if (row + 1 == rows && !isPlayerDisplayed && isPlayerInLeaderboard) {
      const LeaderboardEntry& own = entries[playerIndex];
      const std::string ownTime = FormatTimeText(static_cast<float>(own.score));
      sky::Log::Info("player displayed");
      sky::Log::Info(std::to_string(playerID));
      sky::Log::Info(own.username);
      sky::Log::Info(ownTime);
      if (sky::Text* rankText = Require(*this, kType, playerRankLast, "playerRankLast"))
        rankText->SetText(std::to_string(playerID + 1));
      nameText.SetText(own.username);
      timeText.SetText(ownTime);
      SetAlpha(background, 1.0f);
    }
  }
  showPanels(true);
}

std::string Leaderboard::FormatTimeText(float floatTime) const { return FormatTime(floatTime); }

void Leaderboard::Register() {
  sky::Registry::Instance()
      .Type<Leaderboard>(kType)
      .Needs("names", &Leaderboard::names, "user-name text of each row; R = the number of rows")
      .Needs("time", &Leaderboard::time, "time text of each row (R of them)")
      .Needs("rank", &Leaderboard::rank, "rank badge of each row (R of them)")
      .Needs("backgroundPlayer", &Leaderboard::backgroundPlayer, "highlight of each row (R of them); only alpha changes")
      .Needs("leaderboardDataPanel", &Leaderboard::leaderboardDataPanel, "the panel holding the rows")
      .Needs("leaderboardLoadPanel", &Leaderboard::leaderboardLoadPanel, "shown instead while there is nothing to show")
      .Needs("playerRankLast", &Leaderboard::playerRankLast, "rank text of the last row when it shows the player")
      .Field("PublicKey", &Leaderboard::PublicKey, "the board's 64-hex-digit key; empty = the scene's settings.leaderboardPublicKey")
      .State("isPlayerDisplayed", &Leaderboard::isPlayerDisplayed, "a visible row shows the player's entry")
      .State("isPlayerInLeaderboard", &Leaderboard::isPlayerInLeaderboard, "the player's name is among the fetched entries")
      .State("playerID", &Leaderboard::playerID, "position (from 0) of the player's entry in the ordered list")
      .Op("GetLeaderboard", &Leaderboard::GetLeaderboard);
}

}  // namespace game
