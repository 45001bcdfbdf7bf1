/*
 * Poses a jointed figure each frame and turns it into draw items, one for each part of the current
 * skin. Awake and Start look up the component references, LateUpdate advances the poser, and
 * CollectDrawItems reads the resulting bone frames. The skin is looked up by name at every
 * collection, so a changed mesh name shows at the next one.
 */
#include "engine/anim/ProceduralCharacter.h"

#include "engine/anim/Animator.h"
#include "engine/anim/ObjectMatrix.h"
#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/scene/Registry.h"

namespace sky {

void ProceduralCharacter::Awake() { Resolve(); }

void ProceduralCharacter::Resolve() {
  if (!mesh_) mesh_ = object().GetComponent<SkinnedMesh>();
  // Climbs towards the root and stops at the first Animator, so the nearest one wins; one already
  // found is kept.
  for (Transform* t = &object().transform(); t && !animator_; t = t->parent()) animator_ = t->object().GetComponent<Animator>();
}

void ProceduralCharacter::Start() {
  // Again now that every component of the scene exists, whatever their order in the file.
  Resolve();
  if (!mesh_)
    Log::Warning("ProceduralCharacter on '" + object().name() +
                 "': no SkinnedMesh on its object; it wears the first skin in the default colour (add a SkinnedMesh "
                 "naming the skin and material)");
}

void ProceduralCharacter::LateUpdate() {
  const Animator* animator = animator_.get();
  // Given inputs win over an animator and stay in force, since nothing here clears hasGiven_. With
  // neither, the default inputs give a grounded, idle figure.
  poser_.Update(hasGiven_ ? given_ : animator ? HumanoidInputs::From(*animator) : HumanoidInputs{}, time().deltaTime);
}

const HumanoidSkin& ProceduralCharacter::skin() const {
  const SkinnedMesh* mesh = mesh_.get();
  if (!mesh) return DefaultHumanoidSkin();
  if (const HumanoidSkin* s = FindHumanoidSkin(mesh->mesh)) return *s;
  // Runs at every collection, so the last bad name is remembered to avoid repeating the warning
  // each frame.
  if (warnedSkin_ != mesh->mesh) {
    warnedSkin_ = mesh->mesh;
    std::string known;
    for (const HumanoidSkin& s : HumanoidSkins()) known += (known.empty() ? "" : ", ") + std::string(s.name);
    Log::Warning("ProceduralCharacter on '" + object().name() + "': SkinnedMesh.mesh \"" + mesh->mesh +
                 "\" is not a character skin (one of " + known + "); wearing \"" + std::string(DefaultHumanoidSkin().name) + "\"");
  }
  return DefaultHumanoidSkin();
}

void ProceduralCharacter::CollectDrawItems(std::vector<DrawItem>& out) const {
  const SkinnedMesh* mesh = mesh_.get();
  const std::string material = mesh ? mesh->material : std::string();
  const glm::mat4 model = ObjectToScene(object().transform());
  const auto bones = poser_.BoneFrames();
  for (const SkinPart& part : skin().parts) {
    const glm::mat4 local = glm::scale(glm::translate(glm::mat4(1.0f), part.center) * glm::mat4_cast(math::FromEuler(part.rotation)),
                                       part.size);
    DrawItem item;
    item.mesh = part.mesh;
    // Applied right to left: the part is scaled, turned and placed in its bone's frame, then
    // carried into model space, then into the scene.
    item.world = model * bones[static_cast<std::size_t>(part.bone)] * local;
    // Tested first so that a ghost's colour covers accent parts too.
    if (ghostColor.a > 0.0f) {
      item.color = ghostColor;
    } else if (part.accent) {
      item.color = part.accentColor;
      item.emissive = part.emissive;
    } else {
      item.material = material;
    }
    out.push_back(std::move(item));
  }
}

void ProceduralCharacter::Register() {
  Registry::Instance()
      .Type<ProceduralCharacter>("ProceduralCharacter")
      .Field("ghostColor", &ProceduralCharacter::ghostColor, "when its alpha is above 0, the whole figure is drawn in this colour (a translucent ghost)")
      .Members(
          [](const ProceduralCharacter& c, const std::string& name, json& out) {
            // Both values come from the poser and are read-only: the setter below refuses every
            // name.
            if (name == "posture") out = ToString(c.poser().posture());
            else if (name == "cyclePhase") out = c.poser().cyclePhase();
            else return false;
            return true;
          },
          [](ProceduralCharacter&, const std::string&, const json&) { return false; });
}

}  // namespace sky
