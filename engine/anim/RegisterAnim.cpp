#include "engine/anim/RegisterAnim.h"

#include "engine/anim/Animator.h"
#include "engine/anim/SkinnedMesh.h"

namespace sky {

void RegisterAnimTypes() {
  Animator::Register();
  SkinnedMesh::Register();
}

}  // namespace sky
