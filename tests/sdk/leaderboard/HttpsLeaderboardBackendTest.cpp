// The HTTP back end over TLS: the real service behind a TLS proxy of the test's own, whose
// certificate the test's CA signed. Only a certificate that chains to that CA and names the
// host carries uploads and fetches; the device secret never goes over plain http to another
// machine.
#include <gtest/gtest.h>

#include "sdk/leaderboard/HttpLeaderboardBackend.h"
#include "tests/sdk/TestCertificates.h"
#include "tests/server/TestServer.h"

namespace sky::sdk {
namespace {

const std::string kKey = skyserver::test::Key('c');
const std::string kSecret(64, 'f');

class HttpsLeaderboardBackendTest : public ::testing::Test {
 protected:
  /// What the real server holds, asked directly on its plain loopback port.
  nlohmann::json BoardOnTheServer() { return nlohmann::json::parse(server_.client.Get(server_.EntriesUrl(kKey)).body); }

  skyserver::test::TestServer server_;
  test::TestCertificates certificates_;
  test::TestHttpsServer proxy_{certificates_, test::ForwardTo(server_.Url(""))};
};

TEST_F(HttpsLeaderboardBackendTest, UploadsAndFetchesGoThroughWhenTheCertificateIsGood) {
  HttpLeaderboardBackend backend(proxy_.Url(), "");
  backend.caFile = certificates_.caFile();
  const LeaderboardUploadResult uploaded = backend.Upload({kKey, "ann", 95, {}, kSecret});
  ASSERT_TRUE(uploaded.ok) << uploaded.error;
  const LeaderboardFetchResult fetched = backend.Fetch(kKey);
  ASSERT_TRUE(fetched.ok) << fetched.error;
  ASSERT_EQ(fetched.entries.size(), 1u);
  EXPECT_EQ(fetched.entries[0].username, "ann");
  EXPECT_EQ(fetched.entries[0].score, 95);
  ASSERT_TRUE(backend.Fetch(kKey).ok) << "an unchanged board is revalidated through the proxy too";
}

TEST_F(HttpsLeaderboardBackendTest, AWrongHostOrAnUnknownCaFailsTheRequestAndNothingArrives) {
  struct Case {
    const char* what;
    std::string url;
    std::string caFile;
    std::string reason;
  };
  const Case cases[] = {
      {"a host the certificate does not name", proxy_.UrlByAddress(), certificates_.caFile(),
       "the server's certificate is not for 127.0.0.1"},
      {"a CA that did not sign it", proxy_.Url(), certificates_.otherCaFile(),
       "the server's certificate is not trusted: unable to get local issuer certificate"},
      {"the system's store", proxy_.Url(), "", "the server's certificate is not trusted: unable to get local issuer certificate"},
  };
  for (const Case& c : cases) {
    HttpLeaderboardBackend backend(c.url, "");
    backend.caFile = c.caFile;
    const LeaderboardUploadResult uploaded = backend.Upload({kKey, "ann", 95, {}, kSecret});
    EXPECT_FALSE(uploaded.ok) << c.what;
    EXPECT_EQ(uploaded.warning, "Leaderboard: upload failed: " + c.reason) << c.what;
    const LeaderboardFetchResult fetched = backend.Fetch(kKey);
    EXPECT_FALSE(fetched.ok) << c.what;
    EXPECT_EQ(fetched.warning, "Leaderboard: fetch failed: " + c.reason) << c.what;
  }
  EXPECT_EQ(BoardOnTheServer(), nlohmann::json::array());
}

TEST(HttpLeaderboardSecretTest, AnUploadOverPlainHttpToAnotherMachineIsNotSent) {
  // TEST-NET addresses reach nobody: were the upload tried, it would end in a connect time-out.
  for (const std::string url : {"http://192.0.2.1:8080", "http://board.example.org"}) {
    HttpLeaderboardBackend backend(url, "");
    const LeaderboardUploadResult uploaded = backend.Upload({kKey, "ann", 95, {}, kSecret});
    EXPECT_FALSE(uploaded.ok);
    EXPECT_EQ(uploaded.warning, "Leaderboard: upload failed: not sent: \"" + url +
                                    "\" is plain http to another machine and the upload carries the device secret; "
                                    "use an https:// leaderboard URL");
    EXPECT_EQ(uploaded.warning.find(kSecret), std::string::npos);
  }
  // To this machine it goes: a local server or the local end of a TLS tunnel.
  skyserver::test::TestServer local;
  EXPECT_TRUE(HttpLeaderboardBackend(local.Url(""), "").Upload({kKey, "ann", 95, {}, kSecret}).ok);
}

}  // namespace
}  // namespace sky::sdk
