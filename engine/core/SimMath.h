#pragma once
// The transcendental functions of everything that feeds the simulation. The C libraries of the
// native build and of the browser build (glibc, musl) round sinf, atan2f and the others
// differently in the last bit on some inputs, which is enough for a replayed run to drift. These
// evaluate in IEEE double arithmetic only (+, -, *, /, sqrt, nearbyint, all exactly specified
// and compiled without contraction), so every build gets the same bits; the result, rounded to
// float, is within an ulp of the true value. Rendering, sound and UI animation may keep std::.
#include "engine/core/Math.h"

namespace sky::simmath {

float Sin(float radians);
float Cos(float radians);
float Atan2(float y, float x);
/// x outside [-1, 1] is clamped.
float Asin(float x);
float Acos(float x);

/// A rotation of `radians` about the unit `axis` (glm::angleAxis, with these functions).
quat AngleAxis(float radians, vec3 axis);
/// Spherical interpolation from a to b, t in [0, 1] (glm::slerp, with these functions).
quat Slerp(const quat& a, const quat& b, float t);

}  // namespace sky::simmath
