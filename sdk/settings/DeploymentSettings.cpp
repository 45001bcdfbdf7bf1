/*
 * Turns the JSON text of a deployment's settings into a checked struct and lays part of that
 * struct over a scene's settings. Load reads the file and hands its text to Parse, which refuses
 * unknown keys, lets a Reader fill a local struct and then checks the values that depend on each
 * other. The caller's struct is assigned once everything has passed, so a failed Parse leaves it
 * as it was. ApplyTo is a separate, later step that cannot fail a check.
 */
#include "sdk/settings/DeploymentSettings.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

#include "engine/scene/Codecs.h"
#include "engine/scene/SceneLoader.h"
#include "sdk/net/HttpUrl.h"

namespace sky::sdk {

namespace {
// 64 KiB (65536 bytes), the limit Load gives to ReadFileCapped.
constexpr size_t kMaxFileBytes = 64u << 10;
// A new setting needs an entry here, a read in Parse and a place in the message there that lists
// the known names. A name listed here but not read would be accepted and have no effect.
constexpr std::array<const char*, 6> kKnownKeys = {"leaderboardUrl", "leaderboardPublicKey", "analyticsEndpoint",
                                                   "allowPlainHttp", "tlsCaFile", "ads"};
constexpr std::array<const char*, 5> kAdKeys = {"appId", "interId", "bannerId", "rewardedId", "keyword"};

// Upper-case digits are refused, so a key has a single accepted spelling. Parse skips this check
// for an empty key, which means none was given.
bool IsPublicKey(const std::string& key) {
  return key.size() == 64 &&
         std::all_of(key.begin(), key.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Typed access to the root object for one Parse call. Each check returns true when the value is
// fine or absent, and false after Fail has written the message, so Parse can chain them with ||
// and stop at the first problem. It holds references: the root, the source name and the error
// string must outlive it.
class Reader {
 public:
  Reader(const nlohmann::json& root, const std::string& source, std::string& error)
      : root_(root), source_(source), error_(error) {}

  // Returns false every time, so a check can end with "return Fail(...)". The finished message
  // goes through EscapeControls because keys and values quoted in it come from the file.
  bool Fail(const std::string& key, const std::string& reason) {
    error_ = EscapeControls(source_ + ": at /" + key + ": " + reason);
    return false;
  }

  bool String(const char* key, std::string& out) {
    const auto it = root_.find(key);
    // A missing key leaves out untouched, which keeps the struct's default. An explicit empty
    // string does replace it, and a JSON null is refused as a wrong type.
    if (it == root_.end()) return true;
    if (!it->is_string()) return Fail(key, "expected a string, found " + std::string(it->type_name()));
    out = it->get<std::string>();
    return true;
  }

  bool Bool(const char* key, bool& out) {
    const auto it = root_.find(key);
    if (it == root_.end()) return true;
    if (!it->is_boolean()) return Fail(key, "expected true or false, found " + std::string(it->type_name()));
    out = it->get<bool>();
    return true;
  }

  /// {"appId": "...", ...}: strings under the ad component's setting names only.
  bool AdIdentifiers(std::map<std::string, std::string>& out) {
    const auto it = root_.find("ads");
    if (it == root_.end()) return true;
    if (!it->is_object()) return Fail("ads", "expected an object of ad identifiers, found " + std::string(it->type_name()));
    for (auto entry = it->begin(); entry != it->end(); ++entry) {
      // The nested path makes Fail report "at /ads/appId" and not just the block.
      const std::string at = "ads/" + entry.key();
      if (std::find(kAdKeys.begin(), kAdKeys.end(), entry.key()) == kAdKeys.end())
        return Fail(at, "unknown ad setting (known: appId, interId, bannerId, rewardedId, keyword)");
      if (!entry->is_string()) return Fail(at, "expected a string, found " + std::string(entry->type_name()));
      out[entry.key()] = entry->get<std::string>();
    }
    return true;
  }

  /// "" or an http(s) base URL without a query; plain http to another machine only when allowed.
  bool Url(const char* key, const std::string& url, bool allowPlainHttp) {
    if (url.empty()) return true;
    const std::optional<HttpUrl> parsed = HttpUrl::Parse(url);
    if (!parsed) return Fail(key, "\"" + url + "\" is not an http:// or https://host[:port][/path] URL");
    // HttpUrl::Parse keeps the query in the target, so /a?b=1 is caught by its question mark.
    if (parsed->target.find('?') != std::string::npos) return Fail(key, "\"" + url + "\" may not carry a query");
    if (!allowPlainHttp && parsed->IsPlainToAnotherMachine())
      return Fail(key, "\"" + url + "\" is plain http to another machine, which anyone on the way can read; "
                       "use https://, or set \"allowPlainHttp\": true for a trusted network (uploads, which carry "
                       "the device secret, still go only over https or to this machine)");
    return true;
  }

 private:
  const nlohmann::json& root_;
  const std::string& source_;
  std::string& error_;
};
}  // namespace

bool DeploymentSettings::Parse(const std::string& text, const std::string& source, DeploymentSettings& out,
                               std::string& error) {
  nlohmann::json root;
  std::string why;
  if (!ParseJsonText(text, root, why)) {
    error = source + ": " + why;
    return false;
  }
  if (!root.is_object()) {
    error = source + ": at /: expected an object of settings, found " + std::string(root.type_name());
    return false;
  }
  for (auto it = root.begin(); it != root.end(); ++it) {
    if (std::find(kKnownKeys.begin(), kKnownKeys.end(), it.key()) == kKnownKeys.end()) {
      error = source + ": at /" + EscapeControls(it.key()) + ": unknown setting (known: leaderboardUrl, leaderboardPublicKey, " +
              "analyticsEndpoint, allowPlainHttp, tlsCaFile, ads)";
      return false;
    }
  }
  // Filled apart from out, so that a failure halfway does not leave the caller with mixed
  // settings.
  DeploymentSettings settings;
  Reader read(root, source, error);
  if (!read.String("leaderboardUrl", settings.leaderboardUrl) ||
      !read.String("leaderboardPublicKey", settings.leaderboardPublicKey) ||
      !read.String("analyticsEndpoint", settings.analyticsEndpoint) || !read.Bool("allowPlainHttp", settings.allowPlainHttp) ||
      !read.String("tlsCaFile", settings.tlsCaFile) || !read.AdIdentifiers(settings.ads))
    return false;
  if (!settings.leaderboardPublicKey.empty() && !IsPublicKey(settings.leaderboardPublicKey))
    return read.Fail("leaderboardPublicKey",
                     "expected 64 lower-case hexadecimal digits, found \"" + settings.leaderboardPublicKey + "\"");
  // The URL checks wait until all reads are done because they need the final allowPlainHttp.
  if (!read.Url("leaderboardUrl", settings.leaderboardUrl, settings.allowPlainHttp) ||
      !read.Url("analyticsEndpoint", settings.analyticsEndpoint, settings.allowPlainHttp))
    return false;
  out = std::move(settings);
  return true;
}

bool DeploymentSettings::Load(const std::string& path, DeploymentSettings& out, std::string& error) {
  std::string text;
  if (!ReadFileCapped(path, kMaxFileBytes, text, error)) {
    error = path + ": " + error;
    return false;
  }
  // Parse gets the path as its source name, so its errors already begin with it, while the read
  // error above had to be prefixed. For the step below, assets/settings.json naming ca.pem gives
  // assets/ca.pem; an absolute or empty value stays as it is.
  if (!Parse(text, path, out, error)) return false;
  // A relative CA file belongs with the settings that name it, wherever the game is started from.
  if (!out.tlsCaFile.empty() && std::filesystem::path(out.tlsCaFile).is_relative())
    out.tlsCaFile = (std::filesystem::path(path).parent_path() / out.tlsCaFile).string();
  return true;
}

void DeploymentSettings::ApplyTo(nlohmann::json& sceneSettings) const {
  // With nothing to set, a scene value that is not an object is left alone and not replaced by an
  // empty one.
  if (leaderboardPublicKey.empty() && ads.empty()) return;
  if (!sceneSettings.is_object()) sceneSettings = nlohmann::json::object();
  if (!leaderboardPublicKey.empty()) sceneSettings[kPublicKeySetting] = leaderboardPublicKey;
  if (ads.empty()) return;
  // Indexing creates a null when the scene has no such block; the next line turns that into an
  // object. Identifiers are then set one by one, so the scene's other entries in the block
  // survive.
  nlohmann::json& block = sceneSettings[kAdsSetting];
  if (!block.is_object()) block = nlohmann::json::object();
  for (const auto& [key, value] : ads) block[key] = value;
}

}  // namespace sky::sdk
