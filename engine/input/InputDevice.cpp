/*
 * Builds a device's controls from its layout and keeps their values consistent. Apply and
 * BeginUpdate store values and then run RecomputeDerived, which refreshes the controls computed
 * from siblings. Reset needs no such pass, because it zeroes the derived controls too.
 */
#include "engine/input/InputDevice.h"

#include <algorithm>

namespace sky {

InputDevice::InputDevice(std::string name, std::string layout) : name_(std::move(name)), layout_(std::move(layout)) {
  for (const ControlLayout* control : AllControls(layout_)) {
    controls_.push_back(std::make_unique<InputControl>(*this, *control));
  }
}

bool InputDevice::SetProductLayout(std::string_view layout) {
  if (!LayoutIsA(layout, layout_)) return false;
  // The controls were built from the original layout and are not rebuilt here, so a product layout
  // with extra ones is refused. Equal totals suffice, since a layout that extends another lists
  // all its inherited controls.
  if (AllControls(layout).size() != AllControls(layout_).size()) return false;
  productLayout_ = layout == layout_ ? std::string() : std::string(layout);
  return true;
}

bool InputDevice::IsA(std::string_view layout) const { return LayoutIsA(ProductLayout(), layout); }

InputControl* InputDevice::FindControl(std::string_view name) {
  for (auto& control : controls_) {
    if (control->Name() == name) return control.get();
  }
  return nullptr;
}

const InputControl* InputDevice::FindControl(std::string_view name) const {
  return const_cast<InputDevice*>(this)->FindControl(name);
}

void InputDevice::Apply(InputControl& control, glm::vec2 value) {
  control.Store(value);
  RecomputeDerived();
}

void InputDevice::BeginUpdate(const std::vector<const InputControl*>& queued, bool /*deviceQueued*/) {
  bool any = false;
  for (auto& control : controls_) {
    // Zeroing a queued control first would count extra changes: a delta of 5 followed by another 5
    // would go 5, 0, 5 and raise the version by two.
    if (control->Layout().resetsEachFrame && std::find(queued.begin(), queued.end(), control.get()) == queued.end()) {
      control->Store({0.0f, 0.0f});
      any = true;
    }
  }
  if (any) RecomputeDerived();
}

void InputDevice::Reset() {
  for (auto& control : controls_) control->Store({0.0f, 0.0f});
}

void InputDevice::SetPresent(bool present) {
  present_ = present;
  if (!present) Reset();
}

void InputDevice::RecomputeDerived() {
  for (auto& control : controls_) {
    const ControlLayout& layout = control->Layout();
    auto source = [this, &layout](std::size_t i) {
      // A missing index or unknown sibling name reads as 0.
      const InputControl* s = i < layout.sources.size() ? FindControl(layout.sources[i]) : nullptr;
      return s != nullptr ? s->ReadFloat() : 0.0f;
    };
    switch (layout.derived) {
      case DerivedRule::MaxOf: {
        float value = 0.0f;
        for (std::size_t i = 0; i < layout.sources.size(); ++i) value = std::max(value, source(i));
        control->Store({value, 0.0f});
        break;
      }
      case DerivedRule::DpadVector:
        // Sources come in the order up, down, left, right. Up and right held give (1, 1); left and
        // right together cancel to 0.
        control->Store({source(3) - source(2), source(0) - source(1)});
        break;
      case DerivedRule::None:
      case DerivedRule::DeviceFed:
        break;
    }
  }
}

}  // namespace sky
