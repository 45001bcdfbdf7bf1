#pragma once
// What makes two leaderboard names the same name, on top of the basic rules in Validation.h:
//   - a name is stored in Unicode normalisation form C, so "é" typed as one code point and as
//     "e" plus a combining accent is one name;
//   - a name is owned together with every name that looks like it: names whose skeletons are
//     equal. The skeleton drops invisible code points (zero-width spaces and joiners, other
//     default-ignorables) and white space, folds letter case and compatibility forms (NFKC case
//     fold: fullwidth letters, ligatures), and maps confusable characters to one prototype with
//     ICU's spoof checker (Unicode's confusables data), so "Ana", "ana", "Ana " and "Аna" with
//     a Cyrillic "А" share one.
// Both take text that already passed CheckUserName (valid UTF-8).
#include <string>
#include <string_view>

namespace skyserver {

/// The name in normalisation form C.
std::string NormalizeName(std::string_view name);
/// The key that look-alike names share (UTF-8; compare it byte for byte).
std::string NameSkeleton(std::string_view name);
/// Names the folding above (ICU and Unicode versions): stored skeletons are rebuilt when the
/// server runs with a different one.
std::string NameSkeletonVersion();

}  // namespace skyserver
