#pragma once
// An on-screen button that holds a virtual gamepad button down while a finger is on it: one
// press and one release per tap, whatever other fingers do. A second finger on a button already
// held changes nothing.
#include <string>

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/ui/Pointer.h"

namespace sky {

class VirtualButton : public Component, public IPointerDownHandler, public IPointerUpHandler {
 public:
  std::string control = "buttonSouth";  ///< the virtual gamepad's button it presses
  Color pressedTint{0.7f, 0.7f, 0.7f, 1.0f};  ///< multiplies the Image's colour while held

  void OnPointerDown(const PointerEventData& e) override;
  void OnPointerUp(const PointerEventData& e) override;
  void OnDisable() override;

  bool held() const { return held_; }
  /// Taps so far (presses sent).
  int taps() const { return taps_; }

  static void Register();

 private:
  void Press(bool down);

  bool held_ = false;
  int pointerId_ = 0;
  int taps_ = 0;
  Color releasedColor_{};
  bool warned_ = false;
};

}  // namespace sky
