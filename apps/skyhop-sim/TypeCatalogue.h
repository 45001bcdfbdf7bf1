#pragma once
// skyhop-sim --list-types [TYPE]: the catalogue of component types a scene file can use, read
// from the registry itself (so it lists exactly what the loader accepts): each field with what
// it takes, its default, whether the scene must set it or it is run-time state, and its meaning;
// then the public operations a button or a script can call.
#include <cstdio>
#include <string>

namespace sim {

/// Prints every registered type (or the one named) to out. 0, or 2 with a reason on err for
/// a name that is not a type.
int PrintTypeCatalogue(const std::string& typeName, std::FILE* out, std::FILE* err);

/// The catalogue entry of one type as text (the same as --list-types TYPE prints).
std::string DescribeType(const std::string& typeName);

}  // namespace sim
