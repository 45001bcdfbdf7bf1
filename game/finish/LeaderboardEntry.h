#pragma once
// One entry of the online leaderboard as the client delivers it; the game reads the user name
// and the score (the run time in whole seconds).
#include "sdk/leaderboard/LeaderboardEntry.h"

namespace game {

using LeaderboardEntry = sky::sdk::LeaderboardEntry;

}  // namespace game
