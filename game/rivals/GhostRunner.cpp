/*
 * Records the player's run, keeps the samples of a new best run, and shows the ghosts at the
 * current run time. LateUpdate drives it: it samples first, then compares the stored best time
 * with the last sample, then checks the board, and places both figures last. The world record
 * arrives separately through client callbacks, which carry a request number so that outdated
 * answers are ignored.
 */
#include "game/rivals/GhostRunner.h"

#include <nlohmann/json.hpp>

#include "engine/anim/Animator.h"
#include "engine/anim/ProceduralCharacter.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/prefs/DurableFile.h"
#include "engine/scene/Codecs.h"
#include "engine/scene/Registry.h"
#include "engine/ui/Widgets.h"
#include "game/common/Prefs.h"
#include "game/finish/Leaderboard.h"
#include "game/run/Timer.h"
#include "sdk/leaderboard/LeaderboardClient.h"

namespace game {

namespace {
constexpr const char* kType = "GhostRunner";
constexpr const char* kBestTimeKey = "CurrentTime";  // the run clock's best time (Timer)
// 64 << 20 is 67,108,864 bytes, the size limit given to the read of the ghost file.
constexpr std::size_t kMaxGhostBytes = 64u << 20;
constexpr int kWorldRecordRank = 1;

bool RacesMine(GhostChoice c) { return c == GhostChoice::Mine || c == GhostChoice::Both; }
bool RacesRecord(GhostChoice c) { return c == GhostChoice::Record || c == GhostChoice::Both; }
}  // namespace

const char* ToString(GhostChoice choice) {
  switch (choice) {
    case GhostChoice::Mine: return "Mine";
    case GhostChoice::Record: return "Record";
    case GhostChoice::Both: return "Both";
    case GhostChoice::Off: return "Off";
  }
  // Reached only by a value outside the four enumerators, for example one cast from an integer.
  return "?";
}

// Drops the last extension before adding its own: "save/prefs.json" gives
// "save/prefs.best-ghost.json".
std::filesystem::path GhostRunner::GhostPath(const std::filesystem::path& prefsFile) {
  return prefsFile.parent_path() / (prefsFile.stem().string() + ".best-ghost.json");
}

// The label and the record request come first because the returns further down, such as the one
// for a missing ghost file, would otherwise skip them.
void GhostRunner::Start() {
  ShowChoice();
  FetchRecord();
  sky::PrefsStore& prefs = Prefs(*this);
  file_ = GhostPath(prefs.path());
  // Taken as the baseline so that TakeBestRun does not mistake an already stored best for a new
  // one. With nothing stored, both read -1.
  lastBest_ = prefs.GetFloat(kBestTimeKey, -1.0f);
  const sky::DurableFile::ReadResult read = sky::DurableFile::Read(file_, kMaxGhostBytes);
  // No file is the normal state before a first best run, so it gives no warning.
  if (read.status == sky::DurableFile::ReadStatus::Missing) return;
  std::string error;
  sky::GhostTrack track;
  // A failed read never reaches the parser, so `error` stays empty and the read's own message is
  // logged instead.
  if (read.status != sky::DurableFile::ReadStatus::Ok || !sky::GhostTrack::Read(read.data, track, error)) {
    sky::Log::Warning("GhostRunner: " + file_.string() + ": " + (error.empty() ? read.error : error) + "; no ghost");
    return;
  }
  // A ghost belongs to the best time it made; one left from before a crash or a reset is not it.
  if (track.empty() || track.back().runTime != lastBest_) return;
  ghost_ = std::move(track);
}

// Adds the runner's pose and inputs when the run time has changed since the last sample. Without
// an animator the pose is still recorded, with the inputs left at their defaults.
void GhostRunner::Sample(float runTime) {
  // The flag lets a first sample at run time 0 through, which would otherwise equal the initial
  // lastSampled_.
  if (sampledOnce_ && runTime == lastSampled_) return;  // the clock is stopped
  sky::SceneObject* who = runner.get();
  if (!who) return;
  sky::GhostSample s;
  s.runTime = runTime;
  s.position = who->transform().position();
  s.rotation = who->transform().rotation();
  if (const sky::Animator* animator = who->GetComponentInChildren<sky::Animator>(true)) s.inputs = sky::HumanoidInputs::From(*animator);
  live_.Add(s);
  sampledOnce_ = true;
  lastSampled_ = runTime;
}

// Called every frame with the stored best, and acts only when that value changes. If it goes from
// 41.5 to 39.2 and the last sample is at 39.2, this run becomes the ghost. The times are compared
// exactly, so the sample must hold the very value the clock stored.
void GhostRunner::TakeBestRun(float bestTime) {
  if (bestTime == lastBest_) return;
  // Updated before the check below, so a best time that this run did not make is dismissed once
  // instead of being looked at again each frame.
  lastBest_ = bestTime;
  // The best time was just written by this run's finish: its samples end at exactly that time.
  if (live_.empty() || live_.back().runTime != bestTime) return;
  // Copied, not moved, because Sample goes on adding to live_. It is set before the write, so a
  // failed write still leaves the new ghost to race in this session.
  ghost_ = live_;
  const std::string error = sky::DurableFile::Replace(file_, ghost_.Write());
  if (!error.empty()) sky::Log::Warning("GhostRunner: cannot keep the best run's ghost: " + error);
}

void GhostRunner::FetchRecord() {
  Leaderboard* board = leaderboard.get();
  auto* client = scene().GetService<sky::sdk::LeaderboardClient>();
  std::string key, problem;
  if (!recordFigure || !board || !client || !board->ResolvePublicKey(key, problem)) return;
  // Numbers each request: if request 2 starts while 1 is pending, the answer to 1 no longer
  // matches recordRequest_ and is ignored. The callbacks hold a Ref and test it, since the
  // component may be gone when an answer comes.
  const int request = ++recordRequest_;
  const sky::Ref<GhostRunner> self(this);
  client->GetGhost(
      key, kWorldRecordRank,
      [self, request](nlohmann::json track) {
        if (GhostRunner* runner = self.get()) runner->TakeRecord(request, track);
      },
      [self, request](const std::string&) {
        if (GhostRunner* runner = self.get()) runner->DropRecord(request);
      });
}

void GhostRunner::TakeRecord(int request, const nlohmann::json& json) {
  if (request != recordRequest_) return;  // a later request is on its way
  sky::GhostTrack track;
  std::string error;
  // Parsed into a local track, so record_ is replaced only by one that was read successfully.
  if (!sky::GhostTrack::FromJson(json, track, error)) {
    sky::Log::Warning("GhostRunner: the world record's ghost: " + error + "; no world-record ghost");
    DropRecord(request);
    return;
  }
  record_ = std::move(track);
  ShowChoice();
}

// Clears any earlier record as well, since it may belong to an entry that no longer leads. A
// record that arrives later does not bring back a choice changed here.
void GhostRunner::DropRecord(int request) {
  if (request != recordRequest_) return;
  record_.Clear();
  // Without a world record its choices fall back to the own ghost.
  if (RacesRecord(ghostChoice)) ghostChoice = GhostChoice::Mine;
  ShowChoice();
}

// Compares the board's filling count with the last one seen, so an unchanged board costs one
// comparison per frame. The first filling only notes the leader; a later one starts a request if
// the leader's name or score differs.
void GhostRunner::WatchBoard() {
  const Leaderboard* board = leaderboard.get();
  if (!board || board->fillings() == boardFillings_) return;
  // Must be read before the next line overwrites the count.
  const bool first = boardFillings_ == 0;
  boardFillings_ = board->fillings();
  const std::optional<LeaderboardEntry>& leader = board->leader();
  const auto same = [](const std::optional<LeaderboardEntry>& a, const std::optional<LeaderboardEntry>& b) {
    // Two empty boards count as the same; the has_value test comes first so that neither entry is
    // read when only one exists.
    return a.has_value() == b.has_value() && (!a || (a->username == b->username && a->score == b->score));
  };
  // The board's first answer names the entry the start's request was for.
  if (!first && same(leader, recordFor_)) return;
  recordFor_ = leader;
  if (!first) FetchRecord();
}

// Steps through the enum's values, passing over choices that need a missing record. From Mine
// without a record it goes 0 to 1, 2, then stops at 3, Off; the next press gives 0, Mine. Mine and
// Off always end the loop.
void GhostRunner::NextGhost() {
  const bool haveRecord = !record_.empty();
  do {
    // The remainder by 4 relies on the enumerators being 0 to 3 without gaps.
    ghostChoice = static_cast<GhostChoice>((static_cast<int>(ghostChoice) + 1) % 4);
  } while (!haveRecord && RacesRecord(ghostChoice));
  ShowChoice();
}

void GhostRunner::ShowChoice() {
  sky::Text* label = choiceText.get();
  if (!label) return;
  const char* name = ghostChoice == GhostChoice::Mine     ? "mine"
                     : ghostChoice == GhostChoice::Record ? "record"
                     : ghostChoice == GhostChoice::Both   ? "both"
                                                          : "off";
  label->SetText(std::string("Ghost: ") + name);
}

// Hides the figure when its ghost is not wanted or the track gives no sample for this time.
// SetActive is called only when the state has to change.
void GhostRunner::Place(sky::ProceduralCharacter* body, const sky::GhostTrack& track, bool wanted, float runTime) {
  if (!body) return;
  const sky::GhostSample* s = wanted ? track.At(runTime) : nullptr;
  if (body->object().activeSelf() != (s != nullptr)) body->object().SetActive(s != nullptr);
  if (!s) return;
  body->object().transform().SetPositionAndRotation(s->position, s->rotation);
  body->SetInputs(s->inputs);
}

void GhostRunner::LateUpdate() {
  const Timer* clock = timer.get();
  if (!clock) return;
  // One reading of the clock serves the sample and both figures, so all of them refer to the same
  // moment.
  const float runTime = clock->currentTime;
  Sample(runTime);
  TakeBestRun(Prefs(*this).GetFloat(kBestTimeKey, -1.0f));
  WatchBoard();
  Place(figure.get(), ghost_, RacesMine(ghostChoice), runTime);
  Place(recordFigure.get(), record_, RacesRecord(ghostChoice), runTime);
}

void GhostRunner::Register() {
  std::vector<std::pair<std::string, GhostChoice>> choices;
  for (GhostChoice c : {GhostChoice::Mine, GhostChoice::Record, GhostChoice::Both, GhostChoice::Off})
    choices.emplace_back(ToString(c), c);
  // The names come from ToString, so the registered spelling follows it; the label's lower-case
  // names in ShowChoice are separate.
  sky::EnumTable::Register<GhostChoice>(std::move(choices));
  sky::Registry::Instance()
      .Type<GhostRunner>(kType)
      .Needs("runner", &GhostRunner::runner, "the player's runner, whose runs are sampled")
      .Needs("timer", &GhostRunner::timer, "the run clock every run is timed by")
      .Needs("figure", &GhostRunner::figure, "the own best run's figure, on a child (hidden while there is no ghost)")
      .Field("recordFigure", &GhostRunner::recordFigure,
             "the world record's figure, on another child; unset = the world record is not raced")
      .Field("leaderboard", &GhostRunner::leaderboard, "the board whose best entry's ghost is the world record")
      .Field("choiceText", &GhostRunner::choiceText, "the switch's label, which names the choice")
      .Field("ghostChoice", &GhostRunner::ghostChoice, "which ghosts are raced: Mine, Record, Both or Off (the pause panel's switch)")
      .Op("NextGhost", &GhostRunner::NextGhost);
}

}  // namespace game
