/*
 * Feeds argument lists to ParseCommandLine and inspects the returned CommandLineResult, without
 * starting a server. A non-empty error means the arguments were refused, so the first two tests
 * assert that it is empty before they read the settings. Together the tests cover the defaults,
 * one long list of flags, and a table of inputs that must be refused.
 */
#include "server/CommandLine.h"

#include <gtest/gtest.h>

namespace skyserver {
namespace {

TEST(CommandLineTest, DefaultsListenOnLoopback) {
  const CommandLineResult result = ParseCommandLine({});
  ASSERT_TRUE(result.error.empty());
  EXPECT_EQ(result.settings.http.host, "127.0.0.1");
  EXPECT_EQ(result.settings.http.port, 8080);
  EXPECT_EQ(result.settings.database.path, "skyhop.db");
  EXPECT_EQ(result.settings.database.sync, SyncMode::Normal);
  EXPECT_TRUE(result.settings.webFolder.empty());
}

TEST(CommandLineTest, EveryFlag) {
  const CommandLineResult result = ParseCommandLine(
      {"--host", "0.0.0.0", "--port", "0", "--db", "x.db", "--web", "site", "--threads", "4",
       "--rate", "2.5", "--burst", "10", "--device-rate", "0", "--device-burst", "3", "--sync",
       "full", "--access-log", "off", "--max-connections", "500", "--max-connections-per-address",
       "0", "--idle-timeout", "1.5", "--request-timeout", "3",
       "--tls-cert", "c.pem", "--tls-key", "k.pem", "--trusted-proxy", "10.0.0.1", "--trusted-proxy",
       "::1", "--verify-wait-ms", "250", "--verify-nice", "0"});
  ASSERT_TRUE(result.error.empty()) << result.error;
  const ServerSettings& s = result.settings;
  EXPECT_EQ(s.http.host, "0.0.0.0");
  EXPECT_EQ(s.http.port, 0);
  EXPECT_EQ(s.database.path, "x.db");
  EXPECT_EQ(s.webFolder, "site");
  EXPECT_EQ(s.http.threads, 4);
  EXPECT_DOUBLE_EQ(s.router.perAddress.ratePerSecond, 2.5);
  EXPECT_DOUBLE_EQ(s.router.perAddress.burst, 10);
  EXPECT_DOUBLE_EQ(s.router.perDevice.ratePerSecond, 0);
  EXPECT_DOUBLE_EQ(s.router.perDevice.burst, 3);
  EXPECT_EQ(s.database.sync, SyncMode::Full);
  // The word "off" is not kept as a value: it turns into an empty string.
  EXPECT_EQ(s.http.accessLog, "");
  EXPECT_EQ(s.http.maxConnections, 500);
  EXPECT_EQ(s.http.maxConnectionsPerAddress, 0);
  // Timeouts are given in seconds, fractions allowed, and stored in whole milliseconds: 1.5
  // becomes 1500.
  EXPECT_EQ(s.http.idleTimeoutMs, 1500);
  // One flag sets two limits: --request-timeout 3 gives 3000 ms to the headers and 3000 ms to the
  // body.
  EXPECT_EQ(s.http.headerTimeoutMs, 3000);
  EXPECT_EQ(s.http.bodyTimeoutMs, 3000);
  EXPECT_EQ(s.http.tlsCertFile, "c.pem");
  EXPECT_EQ(s.http.tlsKeyFile, "k.pem");
  // Repeating --trusted-proxy adds to the list in the order given, rather than replacing the
  // earlier address.
  EXPECT_EQ(s.http.trustedProxies, (std::vector<std::string>{"10.0.0.1", "::1"}));
  EXPECT_EQ(s.router.verifyWaitMs, 250);
  EXPECT_EQ(s.verifier.niceness, 0);
}

TEST(CommandLineTest, BadFlagsAreRefusedWithTheReason) {
  // Many cases sit just outside a range, such as port 65536. Zero depends on the flag: --threads 0
  // and --max-connections 0 are refused, while --port 0 and --max-connections-per-address 0 are
  // accepted above.
  const std::vector<std::vector<std::string>> cases = {
      {"--port"},          {"--port", "65536"}, {"--port", "-1"},    {"--port", "80x"},
      {"--rate", "-1"},    {"--rate", "nan"},   {"--burst", "0.5"},  {"--threads", "0"},
      {"--idle-timeout", "0"}, {"--request-timeout", "-1"}, {"--max-connections", "0"},
      {"--trusted-proxy", "proxy.example"}, {"--verify-wait-ms", "-1"}, {"--verify-wait-ms", "60001"},
      {"--verify-nice", "20"}, {"--verify-nice", "-1"},
      {"--sync", "fast"},  {"--bogus", "1"},    {"stray"},           {"--db", ""},
  };
  for (const auto& arguments : cases) {
    const CommandLineResult result = ParseCommandLine(arguments);
    EXPECT_FALSE(result.error.empty()) << arguments[0];
  }
  EXPECT_TRUE(ParseCommandLine({"--help"}).showHelp);
}

}  // namespace
}  // namespace skyserver
