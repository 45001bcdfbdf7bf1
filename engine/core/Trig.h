#pragma once
// Sine, cosine and the inverse functions for everything that feeds the simulation, the same bits
// on every build. The C libraries of the desktop (glibc) and the browser (musl in emscripten)
// round their float functions differently in the last place, which is enough to make a replay
// drift; these work in double with nothing but +, -, *, / and sqrt (exact in IEEE arithmetic)
// and round once to float, so they agree with a correctly rounded float function almost always
// and with each other always.
namespace sky::trig {

float Sin(float radians);
float Cos(float radians);
/// Both at once (what a rotation needs).
void SinCos(float radians, float& sine, float& cosine);
float Atan2(float y, float x);
/// Arguments outside [-1, 1] are clamped.
float Asin(float x);
float Acos(float x);

}  // namespace sky::trig
