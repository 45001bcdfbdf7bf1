#pragma once
// The character drawn as a jointed figure of procedural shapes, posed every frame from its
// animator's parameters. It sits next to the character's SkinnedMesh: the mesh's name picks the
// skin (the shapes), its material colours the body. It reads the game and never writes to it.
#include <string>

#include "engine/anim/HumanoidPose.h"
#include "engine/anim/HumanoidSkins.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/render/DrawItem.h"

namespace sky {

class Animator;
class SkinnedMesh;

class ProceduralCharacter : public Component, public DrawSource {
 public:
  /// Finds the SkinnedMesh on its object and the Animator on its object or the nearest parent.
  void Awake() override;
  /// Looks again for what Awake did not find; warns when there is no SkinnedMesh.
  void Start() override;
  /// Poses the figure for this frame, after the game has written the parameters.
  void LateUpdate() override;

  void CollectDrawItems(std::vector<DrawItem>& out) const override;

  /// A figure that is not a live runner (a ghost) is posed from inputs given each frame instead
  /// of an animator; the last ones given stay until the next.
  void SetInputs(const HumanoidInputs& inputs) {
    given_ = inputs;
    hasGiven_ = true;
  }
  /// When its alpha is above 0, every part is drawn in this colour: a ghost's translucent look.
  Color ghostColor{0.0f, 0.0f, 0.0f, 0.0f};

  const HumanoidPoser& poser() const { return poser_; }
  /// The skin the SkinnedMesh's mesh names (the first skin when it names none).
  const HumanoidSkin& skin() const;

  static void Register();

 private:
  void Resolve();

  Ref<SkinnedMesh> mesh_;
  Ref<Animator> animator_;
  HumanoidPoser poser_;
  HumanoidInputs given_;
  bool hasGiven_ = false;
  mutable std::string warnedSkin_;  ///< the unknown skin name already warned about
};

}  // namespace sky
