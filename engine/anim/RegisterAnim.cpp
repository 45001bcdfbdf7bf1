/*
 * Registers the animation types in one call by running each type's own Register in turn.
 */
#include "engine/anim/RegisterAnim.h"

#include "engine/anim/Animator.h"
#include "engine/anim/BlendShapeMesh.h"
#include "engine/anim/ProceduralCharacter.h"
#include "engine/anim/SkinnedMesh.h"

namespace sky {

void RegisterAnimTypes() {
  Animator::Register();
  SkinnedMesh::Register();
  ProceduralCharacter::Register();
  BlendShapeMesh::Register();
}

}  // namespace sky
