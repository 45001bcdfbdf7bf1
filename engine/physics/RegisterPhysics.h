#pragma once

namespace sky {

/// Adds BoxCollider, SphereCollider, CapsuleCollider and CapsuleController to the component registry.
void RegisterPhysicsTypes();

}  // namespace sky
