/*
 * Reads the argument list into a CommandLineResult in one pass from left to right, each flag but
 * the help ones taking the next argument as its value. The number helpers check the whole text and
 * its range before they write their target, and each branch leaves its verdict in ok, which one
 * shared place turns into an error message. The first error ends the pass, so a result with an
 * error may hold settings filled in part.
 */
#include "server/CommandLine.h"

#include "server/HttpParsing.h"
#include "server/Validation.h"

#include <charconv>
#include <cmath>

namespace skyserver {
namespace {

// Takes text only when all of it is a number from minimum to maximum, both included. from_chars
// skips no spaces and takes no plus sign, so ' 80' and '+80' fail, as does an empty text; out
// keeps its old value on failure.
bool ParseInt(const std::string& text, int minimum, int maximum, int& out) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters: for '80x' from_chars reads 80 without an error but
  // stops at the x. A number too large for int comes back as an error instead of wrapping into the
  // range.
  if (error != std::errc() || end != text.data() + text.size()) return false;
  if (value < minimum || value > maximum) return false;
  out = value;
  return true;
}

bool ParseRate(const std::string& text, double& out) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  // from_chars also reads 'inf' and 'nan', and nan would slip through the comparison with 0, so
  // isfinite has to catch both.
  if (!std::isfinite(value) || value < 0) return false;
  out = value;
  return true;
}

/// Seconds, fractions allowed, from 1 ms to one hour; stored as ms.
bool ParseSeconds(const std::string& text, int& outMs) {
  constexpr double kMaxSeconds = 3600;
  double seconds = 0;
  if (!ParseRate(text, seconds) || seconds < 0.001 || seconds > kMaxSeconds) return false;
  // The range check comes first, so the product lies between 1 and 3600000 and fits an int: 2.5
  // becomes 2500. Fractions of a millisecond are cut off, but the result is never 0.
  outMs = static_cast<int>(seconds * 1000);
  return true;
}

}  // namespace

// The defaults are typed into the text, not read from ServerSettings, so a changed default has to
// be changed here as well.
std::string UsageText() {
  return "usage: skyhop-server [--host ADDR] [--port N] [--db FILE] [--web DIR] [--threads N]\n"
         "                     [--rate R] [--burst B] [--device-rate R] [--device-burst B]\n"
         "                     [--sync normal|full] [--access-log FILE|-|off]\n"
         "                     [--max-connections N] [--max-connections-per-address N]\n"
         "                     [--idle-timeout S] [--request-timeout S]\n"
         "                     [--tls-cert FILE --tls-key FILE] [--trusted-proxy ADDR]...\n"
         "                     [--name-rate R] [--name-burst B]\n"
         "                     [--verify-board KEY=SCENE]... [--verify-workers N] [--verify-queue N]\n"
         "                     [--verify-wait-ms N] [--verify-nice N]\n"
         "                     [--simulator FILE]\n"
         "       skyhop-server [--db FILE] --remove NAME --board KEY\n"
         "       skyhop-server [--db FILE] --recent N --board KEY\n"
         "       skyhop-server [--db FILE] --backup COPY\n"
         "  --host ADDR        listen address (default 127.0.0.1)\n"
         "  --port N           TCP port (default 8080); 0 picks a free port\n"
         "  --db FILE|URL      SQLite database file (default skyhop.db), created when absent,\n"
         "                     or a postgresql:// URL shared by several servers\n"
         "  --web DIR          serve the web build from DIR at /\n"
         "  --threads N        workers for uploads and events (default 32)\n"
         "  --rate R           requests per second per client address (default 1000; 0: off)\n"
         "  --burst B          requests at once per client address (default 2000)\n"
         "  --device-rate R    uploads per second per device (default 10; 0: off)\n"
         "  --device-burst B   uploads at once per device (default 30)\n"
         "  --sync MODE        normal: an answered upload survives a killed process (default);\n"
         "                     full: also a power cut, one disk sync per commit\n"
         "  --access-log DEST  one line per request to FILE, - (stdout, default) or off\n"
         "  --max-connections N  open connections in total (default 10000)\n"
         "  --max-connections-per-address N  open connections per client address (default 256;\n"
         "                     0: no cap)\n"
         "  --idle-timeout S   close a connection that starts no request for S seconds (5)\n"
         "  --request-timeout S  a request's header, and then its body, must each arrive\n"
         "                     within S seconds (10)\n"
         "  --tls-cert FILE    PEM certificate chain: serve HTTPS (TLS 1.2 or newer) only\n"
         "  --tls-key FILE     PEM private key of that certificate\n"
         "  --trusted-proxy ADDR  a proxy whose X-Forwarded-For names the client; repeatable\n"
         "  --name-rate R      new names per second per client address (default 0.1; 0: off)\n"
         "  --name-burst B     new names at once per client address (default 10)\n"
         "  --verify-board KEY=SCENE  take uploads to board KEY only with a recording whose\n"
         "                     re-run on the course SCENE finishes with exactly their score;\n"
         "                     repeatable (boards not named take scores unchecked)\n"
         "  --verify-workers N re-runs at the same time, about one per core (default 2)\n"
         "  --verify-queue N   uploads waiting for a re-run before 503 (default 256)\n"
         "  --verify-wait-ms N how long an upload with a run waits for its verdict before\n"
         "                     202 \"verifying\" (default 500)\n"
         "  --verify-nice N    niceness of the re-runs, 0 to 19: background work that gives way\n"
         "                     to the server's own threads (default 10; 0: as the server)\n"
         "  --simulator FILE   the skyhop-sim that re-runs recordings (default: the one built\n"
         "                     beside skyhop-server)\n"
         "  --remove NAME      remove NAME's entry from the board --board KEY, then exit\n"
         "  --recent N         list the N names added last to --board KEY, then exit\n"
         "  --backup COPY      write an online backup of the database to COPY, then exit\n"
         "The first line on stdout is \"listening on HOST:PORT\".\n";
}

// The arguments must not include the program name, as the first element is already read as a flag.
// A repeated flag usually overwrites its earlier value, but --trusted-proxy adds to its list and a
// second operator action is refused.
CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLineResult result;
  ServerSettings& settings = result.settings;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& flag = arguments[i];
    // Help takes no value, so it is matched before the check for one; later arguments are not
    // looked at.
    if (flag == "--help" || flag == "-h") {
      result.showHelp = true;
      return result;
    }
    if (i + 1 >= arguments.size()) {
      // Only the last argument gets here: '--port' gives '--port needs a value', 'port' gives
      // 'unknown argument port'.
      result.error = flag.rfind("--", 0) == 0 ? flag + " needs a value" : "unknown argument " + flag;
      return result;
    }
    // Moves i onto the value, so the loop's own step lands on the next flag: '--port 0 --web DIR'
    // has its flags at 0 and 2. A value may begin with a dash, which '--access-log -' relies on.
    const std::string& value = arguments[++i];
    bool ok = true;
    if (flag == "--host") {
      settings.http.host = value;
      ok = !value.empty();
    } else if (flag == "--port") {
      ok = ParseInt(value, 0, 65535, settings.http.port);
    } else if (flag == "--db") {
      settings.database.path = value;
      ok = !value.empty();
    } else if (flag == "--web") {
      settings.webFolder = value;
      ok = !value.empty();
    } else if (flag == "--threads") {
      ok = ParseInt(value, 1, 1024, settings.http.threads);
    } else if (flag == "--rate") {
      ok = ParseRate(value, settings.router.perAddress.ratePerSecond);
    } else if (flag == "--burst") {
      // A rate of 0 is accepted and means no limit, but a burst counts requests at once and has to
      // be at least 1, so 0.5 fails here although ParseRate takes it.
      ok = ParseRate(value, settings.router.perAddress.burst) &&
           settings.router.perAddress.burst >= 1;
    } else if (flag == "--device-rate") {
      ok = ParseRate(value, settings.router.perDevice.ratePerSecond);
    } else if (flag == "--device-burst") {
      ok = ParseRate(value, settings.router.perDevice.burst) &&
           settings.router.perDevice.burst >= 1;
    } else if (flag == "--access-log") {
      settings.http.accessLog = value == "off" ? "" : value;
      // Tests the value and not the setting, which is rightly empty after 'off'. An empty argument
      // is refused, so logging is switched off only by that word.
      ok = !value.empty();
    } else if (flag == "--max-connections") {
      ok = ParseInt(value, 1, 1'000'000, settings.http.maxConnections);
    } else if (flag == "--max-connections-per-address") {
      ok = ParseInt(value, 0, 1'000'000, settings.http.maxConnectionsPerAddress);
    } else if (flag == "--tls-cert") {
      settings.http.tlsCertFile = value;
      ok = !value.empty();
    } else if (flag == "--tls-key") {
      settings.http.tlsKeyFile = value;
      ok = !value.empty();
    } else if (flag == "--trusted-proxy") {
      settings.http.trustedProxies.push_back(value);
      ok = NormaliseAddress(value).has_value();
    } else if (flag == "--idle-timeout") {
      ok = ParseSeconds(value, settings.http.idleTimeoutMs);
    } else if (flag == "--request-timeout") {
      ok = ParseSeconds(value, settings.http.headerTimeoutMs);
      // One flag sets both limits, and each part of a request has its own: with 10, header and
      // body together may take up to 20 seconds.
      settings.http.bodyTimeoutMs = settings.http.headerTimeoutMs;
    } else if (flag == "--name-rate") {
      ok = ParseRate(value, settings.router.newNamesPerAddress.ratePerSecond);
    } else if (flag == "--name-burst") {
      ok = ParseRate(value, settings.router.newNamesPerAddress.burst) &&
           settings.router.newNamesPerAddress.burst >= 1;
    } else if (flag == "--verify-board") {
      std::string why;
      // The key is the part before the first '=', and CheckPublicKey returns an empty text when it
      // accepts it. The key is not checked when Add has already refused the value.
      ok = settings.router.verification.Add(value, why) && CheckPublicKey(value.substr(0, value.find('='))).empty();
    } else if (flag == "--verify-workers") {
      ok = ParseInt(value, 1, 256, settings.verifier.workers);
    } else if (flag == "--verify-queue") {
      ok = ParseInt(value, 0, 1'000'000, settings.verifier.maxWaiting);
    } else if (flag == "--verify-wait-ms") {
      ok = ParseInt(value, 0, 60'000, settings.router.verifyWaitMs);
    } else if (flag == "--verify-nice") {
      ok = ParseInt(value, 0, 19, settings.verifier.niceness);
    } else if (flag == "--simulator") {
      settings.verifier.simulator = value;
      ok = !value.empty();
    } else if (flag == "--remove" || flag == "--recent" || flag == "--backup") {
      OperatorRequest& request = result.operatorRequest;
      // Tested before anything is overwritten, so even the same action given twice is an error.
      if (request.action != OperatorAction::None) {
        result.error = "only one of --remove, --recent and --backup at a time";
        return result;
      }
      if (flag == "--remove") {
        request.action = OperatorAction::Remove;
        request.name = value;
      } else if (flag == "--recent") {
        request.action = OperatorAction::RecentNames;
        ok = ParseInt(value, 1, 1'000'000, request.recentCount);
      } else {
        request.action = OperatorAction::Backup;
        request.backupFile = value;
        ok = !value.empty();
      }
    } else if (flag == "--board") {
      // Stored unchecked, because --board may come before or after the action it belongs to; the
      // request is checked as a whole after the loop.
      result.operatorRequest.board = value;
    } else if (flag == "--sync") {
      if (value == "normal") {
        settings.database.sync = SyncMode::Normal;
      } else if (value == "full") {
        settings.database.sync = SyncMode::Full;
      } else {
        ok = false;
      }
    } else {
      result.error = "unknown flag " + flag;
      return result;
    }
    if (!ok) {
      result.error = "bad value '" + value + "' for " + flag;
      return result;
    }
  }
  result.error = CheckOperatorRequest(result.operatorRequest);
  return result;
}

}  // namespace skyserver
