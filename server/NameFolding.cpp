#include "server/NameFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>
#include <unicode/uversion.h>

#include <memory>
#include <stdexcept>

namespace skyserver {
namespace {

struct SpoofCheckerDeleter {
  void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
};

/// One checker per thread: it is only read after it is opened, but ICU does not promise that
/// concurrent reads of one checker are safe.
const USpoofChecker& SpoofChecker() {
  thread_local std::unique_ptr<USpoofChecker, SpoofCheckerDeleter> checker = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<USpoofChecker, SpoofCheckerDeleter> opened(uspoof_open(&status));
    if (U_FAILURE(status)) {
      throw std::runtime_error(std::string("ICU spoof checker: ") + u_errorName(status));
    }
    return opened;
  }();
  return *checker;
}

const icu::Normalizer2& Nfc() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU NFC: ") + u_errorName(status));
  return *nfc;
}

/// NFKC with case folding and without default-ignorables: compatibility forms (fullwidth,
/// ligatures, superscripts) and letter case meet their plain form.
icu::UnicodeString Folded(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
  icu::UnicodeString folded;
  if (U_SUCCESS(status)) folded = fold->normalize(text, status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("ICU NFKC case fold: ") + u_errorName(status));
  }
  return folded;
}

std::string ToUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

/// Code points that show nothing, or only space, between the visible ones.
bool IsInvisible(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
         u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

}  // namespace

std::string NormalizeName(std::string_view name) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  const icu::UnicodeString normal = Nfc().normalize(text, status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU NFC: ") + u_errorName(status));
  return ToUtf8(normal);
}

std::string NameSkeleton(std::string_view name) {
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  icu::UnicodeString visible;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const UChar32 c = text.char32At(i);
    if (!IsInvisible(c)) visible.append(c);
  }
  // Folded first, so "ANA" meets "ana"; the skeleton's prototypes may be capitals or
  // compatibility forms, so once more after.
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString skeleton;
  uspoof_getSkeletonUnicodeString(&SpoofChecker(), 0, Folded(visible), skeleton, &status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("ICU skeleton: ") + u_errorName(status));
  }
  return ToUtf8(Folded(skeleton));
}

std::string NameSkeletonVersion() {
  UVersionInfo unicode;
  u_getUnicodeVersion(unicode);
  char unicodeText[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(unicode, unicodeText);
  return std::string("icu ") + U_ICU_VERSION + ", unicode " + unicodeText + ", nfkc-cf skeleton 1";
}

}  // namespace skyserver
