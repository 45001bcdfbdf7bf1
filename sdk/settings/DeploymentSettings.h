#pragma once
// What one deployment of the game sets, from assets/settings.json: where the online leaderboard
// is, which board is the game's, where analytics go, and the ad network's identifiers.
//   {"leaderboardUrl": "http://127.0.0.1:8080", "leaderboardPublicKey": "<64 hex digits>",
//    "analyticsEndpoint": "http://127.0.0.1:8080", "allowPlainHttp": false, "tlsCaFile": "ca.pem",
//    "ads": {"appId": "...", "interId": "...", "bannerId": "...", "rewardedId": "...", "keyword": "..."}}
// Every key may be left out; unknown keys are refused, so a misspelt one cannot go unnoticed.
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace sky::sdk {

struct DeploymentSettings {
  static constexpr const char* kDefaultLeaderboardUrl = "http://127.0.0.1:8080";
  /// The scene setting the game's leaderboard board reads its public key from.
  static constexpr const char* kPublicKeySetting = "leaderboardPublicKey";
  /// The scene settings' block the ad component reads its identifiers from.
  static constexpr const char* kAdsSetting = "ads";

  std::string leaderboardUrl = kDefaultLeaderboardUrl;  ///< skyhop-server's http(s) base URL; "" = no online board
  std::string leaderboardPublicKey;                     ///< 64 lower-case hex digits; "" = the scene's own
  std::string analyticsEndpoint;                        ///< base URL for event batches; "" = not sent
  /// Plain http can be read on the way: without this, http URLs may only name this machine
  /// (loopback), for example a local server or a TLS proxy's local end. Even with it, uploads
  /// (they carry the device secret) go only over https or to this machine.
  bool allowPlainHttp = false;
  /// PEM file of the CAs an https server's certificate must chain to (relative to the settings
  /// file's folder); "" = the system's store.
  std::string tlsCaFile;
  /// The ad network's identifiers by the ad component's setting names (appId, interId, bannerId,
  /// rewardedId, keyword); one left out keeps the scene's.
  std::map<std::string, std::string> ads;

  /// Reads and checks the file; false with one line naming the file, the key and the reason.
  static bool Load(const std::string& path, DeploymentSettings& out, std::string& error);
  /// The same from text; `source` stands in for the file name in errors.
  static bool Parse(const std::string& text, const std::string& source, DeploymentSettings& out, std::string& error);

  /// Puts the public key (when set) and the ad identifiers into a scene's settings object, over
  /// the scene's own values: the deployment decides which board and which ad units the game uses.
  void ApplyTo(nlohmann::json& sceneSettings) const;
};

}  // namespace sky::sdk
