#pragma once

namespace sky {

/// Adds Animator, SkinnedMesh and the drawn figures (ProceduralCharacter, BlendShapeMesh) to the
/// component registry.
void RegisterAnimTypes();

}  // namespace sky
