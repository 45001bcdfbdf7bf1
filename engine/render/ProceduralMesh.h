#pragma once
// The built-in meshes scenes name in MeshRenderer.mesh and DrawItem.mesh, made in code. Sizes
// are in model space, scene convention (left-handed, y up, z forward), centred at the origin:
//   box (alias cube)  1 x 1 x 1
//   sphere            diameter 1
//   capsule           radius 0.5, total height 2, along y (the capsule collider's defaults)
//   cylinder          radius 0.5, height 2, along y
//   cone              base radius 0.5 at y = -0.5, apex at y = +0.5
//   torus             in the xz plane, ring radius 0.4, tube radius 0.1
//   ramp              a wedge in the unit box rising from y = -0.5 at z = -0.5 to y = +0.5 at
//                     z = +0.5, with a vertical back face at z = +0.5
//   plane             1 x 1 in the xz plane at y = 0, facing +y
// Triangles are clockwise seen from outside, as DrawItem.h asks of all geometry.
#include <string_view>

#include "engine/render/DrawItem.h"

namespace sky {

/// The mesh of that name, made on first use and kept; nullptr for a name that is none of them.
const MeshData* FindProceduralMesh(std::string_view name);

}  // namespace sky
