/*
 * Moves a value one step, then picks the direction for the next call: with step 1 and turnBackAt
 * 5, 4.5 becomes 5.5 and turns.
 */
#include "game/props/AxisTravel.h"

namespace game {

float AxisTravelStep(float value, float step, float turnBackAt, float turnForwardBelow, bool& movingRight) {
  if (movingRight) {
    value = value + step;
    if (value >= turnBackAt) movingRight = false;
  } else {
    value = value - step;
    if (value < turnForwardBelow) movingRight = true;
  }
  return value;
}

}  // namespace game
