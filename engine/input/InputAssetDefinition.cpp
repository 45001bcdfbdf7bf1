/*
 * Gives the names of action types, composite parts and composite modes as an asset file spells
 * them.
 */
#include "engine/input/InputAssetDefinition.h"

namespace sky {

const char* ToString(ActionType type) {
  switch (type) {
    case ActionType::Button: return "button";
    case ActionType::Value: return "value";
    case ActionType::PassThrough: return "passThrough";
  }
  return "?";
}

// The loader compares file text with these names, so changing one changes which files load. The
// final "?" covers values outside the enumerators.
const char* ToString(CompositePart part) {
  switch (part) {
    case CompositePart::Up: return "up";
    case CompositePart::Down: return "down";
    case CompositePart::Left: return "left";
    case CompositePart::Right: return "right";
  }
  return "?";
}

const char* ToString(CompositeMode mode) {
  switch (mode) {
    case CompositeMode::DigitalNormalized: return "digitalNormalized";
    case CompositeMode::Digital: return "digital";
    case CompositeMode::Analog: return "analog";
  }
  return "?";
}

}  // namespace sky
