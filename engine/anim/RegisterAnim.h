#pragma once

namespace sky {

/// Adds Animator and SkinnedMesh to the component registry.
void RegisterAnimTypes();

}  // namespace sky
