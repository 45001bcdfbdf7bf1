// The deployment's settings file: the shipped one, and every way a file can be wrong.
#include "sdk/settings/DeploymentSettings.h"

#include <gtest/gtest.h>

#include "tests/sdk/TempFolder.h"

namespace sky::sdk {
namespace {

TEST(DeploymentSettingsTest, TheShippedFileNamesTheLocalServerAndABoard) {
  DeploymentSettings settings;
  std::string error;
  // Reads the real file from the source tree, so a change to the shipped addresses or ad
  // identifiers has to be matched here.
  ASSERT_TRUE(DeploymentSettings::Load(std::string(SKYHOP_SOURCE_DIR) + "/assets/settings.json", settings, error))
      << error;
  EXPECT_EQ(settings.leaderboardUrl, "http://127.0.0.1:8080");
  // Only the length is checked, so another key can be shipped without touching this test.
  EXPECT_EQ(settings.leaderboardPublicKey.size(), 64u);
  EXPECT_EQ(settings.analyticsEndpoint, "http://127.0.0.1:8080");
  EXPECT_FALSE(settings.allowPlainHttp);
  EXPECT_EQ(settings.ads.size(), 5u) << "every ad identifier is named";
}

TEST(DeploymentSettingsTest, LeftOutKeysTakeTheirDefaults) {
  DeploymentSettings settings;
  std::string error;
  // A // comment before the object is accepted. Parse gets the text itself, and "s.json" is only
  // the name it puts in front of its errors.
  ASSERT_TRUE(DeploymentSettings::Parse("// nothing set\n{}", "s.json", settings, error)) << error;
  EXPECT_EQ(settings.leaderboardUrl, DeploymentSettings::kDefaultLeaderboardUrl);
  EXPECT_EQ(settings.leaderboardPublicKey, "");
  EXPECT_EQ(settings.analyticsEndpoint, "");
}

TEST(DeploymentSettingsTest, AWrongFileFailsWithTheFileTheKeyAndTheReason) {
  const std::string key(64, 'a');
  struct Case {
    std::string text;
    std::string error;
  };
  // Each error gives the file, the path of the key inside it and the reason. The first text is 19
  // characters long, so its syntax error is at column 20, just past the end. A misspelled key is
  // an error and is not skipped, because otherwise the default would be used without a word.
  const Case cases[] = {
      {R"({"leaderboardUrl": )", "s.json: JSON syntax error at line 1, column 20"},
      {"[]", "s.json: at /: expected an object of settings, found array"},
      {R"({"leaderbordUrl": "http://127.0.0.1:1"})", "s.json: at /leaderbordUrl: unknown setting"},
      {R"({"leaderboardUrl": 8080})", "s.json: at /leaderboardUrl: expected a string, found number"},
      {R"({"leaderboardPublicKey": ")" + std::string(64, 'A') + R"("})",
       "s.json: at /leaderboardPublicKey: expected 64 lower-case hexadecimal digits"},
      {R"({"leaderboardPublicKey": "abc"})", "s.json: at /leaderboardPublicKey: expected 64"},
      {R"({"leaderboardUrl": "ftp://127.0.0.1"})", "s.json: at /leaderboardUrl: \"ftp://127.0.0.1\" is not an http:// or https://"},
      {R"({"tlsCaFile": true})", "s.json: at /tlsCaFile: expected a string, found boolean"},
      {R"({"analyticsEndpoint": "http://127.0.0.1/x?y=1"})", "s.json: at /analyticsEndpoint: \"http://127.0.0.1/x?y=1\" may not carry a query"},
      {R"({"leaderboardUrl": "http://game.example.org"})", "s.json: at /leaderboardUrl: \"http://game.example.org\" is plain http to another machine"},
      {R"({"analyticsEndpoint": "http://10.0.0.7:8080"})", "s.json: at /analyticsEndpoint: \"http://10.0.0.7:8080\" is plain http"},
      {R"({"allowPlainHttp": "yes"})", "s.json: at /allowPlainHttp: expected true or false, found string"},
      {R"({"ads": ["x"]})", "s.json: at /ads: expected an object of ad identifiers, found array"},
      {R"({"ads": {"bannerUnit": "x"}})", "s.json: at /ads/bannerUnit: unknown ad setting"},
      {R"({"ads": {"bannerId": 7}})", "s.json: at /ads/bannerId: expected a string, found number"},
      // A key or a value with a line break in it is quoted escaped: the reason stays one line.
      {R"({"a\nb": 1})", R"(s.json: at /a\nb: unknown setting)"},
      {R"({"leaderboardUrl": "http://x\n"})", R"(s.json: at /leaderboardUrl: "http://x\n" is not an http:// or https://)"},
  };
  for (const Case& c : cases) {
    DeploymentSettings settings;
    // Set beforehand so that the last check of the loop can tell whether a failed parse wrote to
    // the settings.
    settings.leaderboardPublicKey = key;
    std::string error;
    EXPECT_FALSE(DeploymentSettings::Parse(c.text, "s.json", settings, error)) << c.text;
    // rfind from position 0 can match only at the start, so this is a prefix test. The expected
    // texts may stop early, as "expected 64" does.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n" << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(settings.leaderboardPublicKey, key) << "a failed parse leaves the settings alone";
  }
  DeploymentSettings settings;
  std::string error;
  // A file that cannot be opened fails the same way as a bad one, with the path in front of the
  // reason.
  EXPECT_FALSE(DeploymentSettings::Load("/no/such/settings.json", settings, error));
  EXPECT_EQ(error, "/no/such/settings.json: cannot open the file");
}

TEST(DeploymentSettingsTest, PlainHttpToAnotherMachineNeedsToBeAllowed) {
  DeploymentSettings settings;
  std::string error;
  ASSERT_TRUE(DeploymentSettings::Parse(
      R"({"leaderboardUrl": "http://10.0.0.7:8080", "analyticsEndpoint": "http://localhost:9000/a", "allowPlainHttp": true})",
      "s.json", settings, error))
      << error;
  EXPECT_EQ(settings.leaderboardUrl, "http://10.0.0.7:8080");
}

TEST(DeploymentSettingsTest, HttpsGoesAnywhereCheckedAgainstTheCaFileNextToTheSettings) {
  test::TempFolder folder;
  const std::string file = folder / "settings.json";
  // The relative CA path is resolved against the folder of the settings file, not the working
  // directory. The certificate file is never created, so Load has to succeed without it.
  test::WriteFile(file, R"({"leaderboardUrl": "https://board.example.org", "analyticsEndpoint": "https://10.0.0.7:8443",
                           "tlsCaFile": "certs/ca.pem"})");
  DeploymentSettings settings;
  std::string error;
  ASSERT_TRUE(DeploymentSettings::Load(file, settings, error)) << error;
  EXPECT_EQ(settings.leaderboardUrl, "https://board.example.org");
  EXPECT_EQ(settings.tlsCaFile, folder / "certs/ca.pem");
  // An absolute path is kept as written, with no folder put in front.
  test::WriteFile(file, R"({"tlsCaFile": "/etc/skyhop/ca.pem"})");
  ASSERT_TRUE(DeploymentSettings::Load(file, settings, error)) << error;
  EXPECT_EQ(settings.tlsCaFile, "/etc/skyhop/ca.pem");
}

TEST(DeploymentSettingsTest, TheDeploymentsKeyReplacesTheScenesAndNoKeyLeavesItAlone) {
  nlohmann::json scene = {{"leaderboardPublicKey", std::string(64, '1')}, {"ads", {{"appId", "x"}}}};
  DeploymentSettings none;
  // An empty key means that the deployment did not set one, so the scene's own key has to survive.
  none.ApplyTo(scene);
  EXPECT_EQ(scene["leaderboardPublicKey"], std::string(64, '1'));
  DeploymentSettings deployment;
  deployment.leaderboardPublicKey = std::string(64, '2');
  deployment.ApplyTo(scene);
  // Comparing the whole object also shows that the ads were left as they were.
  EXPECT_EQ(scene, (nlohmann::json{{"leaderboardPublicKey", std::string(64, '2')}, {"ads", {{"appId", "x"}}}}));
}

TEST(DeploymentSettingsTest, TheDeploymentsAdIdentifiersReplaceTheScenesOneByOne) {
  DeploymentSettings deployment;
  std::string error;
  // Only the identifiers named here are carried over. bannerId replaces the scene's value, keyword
  // is added, and the scene's appId stays because the deployment does not mention it.
  ASSERT_TRUE(DeploymentSettings::Parse(R"({"ads": {"bannerId": "b-live", "keyword": "k"}})", "s.json", deployment, error))
      << error;
  nlohmann::json scene = {{"ads", {{"appId", "x"}, {"bannerId", "b-test"}}}};
  deployment.ApplyTo(scene);
  EXPECT_EQ(scene, (nlohmann::json{{"ads", {{"appId", "x"}, {"bannerId", "b-live"}, {"keyword", "k"}}}}));
  // A default-constructed json value is null, so ApplyTo has to create both the object and its
  // "ads" part. The result has no leaderboardPublicKey, because an unset key is left out and not
  // written as an empty string.
  nlohmann::json empty;
  deployment.ApplyTo(empty);
  EXPECT_EQ(empty, (nlohmann::json{{"ads", {{"bannerId", "b-live"}, {"keyword", "k"}}}}));
}

}  // namespace
}  // namespace sky::sdk
