// skyhop-sim --list-types: the catalogue comes from the registry itself.
#include <set>

#include "tests/apps/skyhop-sim/RunSim.h"

namespace {

using simtest::RunSim;

TEST(TypeCatalogue, OneTypeShowsKindDefaultMeaningRunTimeAndOperations) {
  const auto r = RunSim("--list-types PlayerLevelBehaviour", true);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The line breaks and spaces are part of the check: a type stands at the left edge, its fields
  // are indented by two spaces, and a field's meaning follows on the next line, indented by six.
  const char* expected[] = {
      "PlayerLevelBehaviour\n",
      "  endGameUI: reference to the EndGameUI on an object \"#id\", must be set\n      the finish flow\n",
      "  levelPlayer: int, default 0\n      the current level, 0 to N-1\n",
      "  isRespawnStart: bool, default true, run-time only",
      "  operations: SetLevelPlayer(int) RestartGameSettings(int) ResetPlayerLevel SetUICurrentLevel(int) UpdateSkippedLevel\n",
  };
  for (const char* e : expected) EXPECT_NE(r.out.find(e), std::string::npos) << e << "\n" << r.out;
  // Records, enumerations and engine types say what they take.
  EXPECT_NE(RunSim("--list-types AudioManager").out.find("sounds: array of record {name: string, clip: audio clip name"),
            std::string::npos);
  EXPECT_NE(RunSim("--list-types Image").out.find("fillMethod: one of \"none\""), std::string::npos);
  EXPECT_NE(RunSim("--list-types CapsuleController").out.find("radius: float, default 0.5"), std::string::npos);
}

TEST(TypeCatalogue, EveryTypeIsListedAndEveryEditorFieldHasAMeaning) {
  const auto r = RunSim("--list-types", true);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream in(r.out);
  std::set<std::string> types;
  std::string type, field, missing;
  // Carries over from a field's line to the line after it, the only place where its meaning
  // counts.
  bool fieldNeedsMeaning = false;
  for (std::string line; std::getline(in, line);) {
    // A type's line starts with a capital and has no space. isupper is undefined for negative
    // values, hence the cast.
    if (!line.empty() && std::isupper(static_cast<unsigned char>(line[0])) && line.find(' ') == std::string::npos) {
      type = line;
      types.insert(type);
    }
    const bool isMeaning = line.starts_with("      ");
    // The verdict on the previous line's field comes before this line is read as a field, which
    // would overwrite the field's name.
    if (fieldNeedsMeaning && !isMeaning) missing += " " + type + "." + field;
    fieldNeedsMeaning = false;
    if (line.starts_with("  ") && !isMeaning && !line.starts_with("  operations:") && line.find(':') != std::string::npos) {
      // In "  levelPlayer: int, default 0" the colon is at 13, so 11 characters from position 2
      // give levelPlayer.
      field = line.substr(2, line.find(':') - 2);
      fieldNeedsMeaning = line.find("run-time only") == std::string::npos;
    }
  }
  EXPECT_EQ(missing, "") << "editor fields without a meaning";
  // An empty catalogue would have no missing meanings either, so known types must be in it.
  for (const char* t : {"LevelEnd", "Respawn", "PlayerLevelBehaviour", "EndGameUI", "Leaderboard", "Timer", "ScriptedMover",
                        "CapsuleController", "BoxCollider", "Text", "Button", "SamplePlayerAnimationController"})
    EXPECT_EQ(types.count(t), 1u) << t;
}

TEST(TypeCatalogue, AnUnknownTypeExitsTwoWithTheNamesThatComeClose) {
  // The name differs from LevelEnd only in its capitals, yet it is refused with a suggestion and
  // not accepted as a match.
  const auto r = RunSim("--list-types leveLend", true);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("no component type \"leveLend\" (did you mean LevelEnd?)"), std::string::npos) << r.err;
}

}  // namespace
