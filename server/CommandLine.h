#pragma once
// skyhop-server's flags:
//   --host ADDR          listen address (127.0.0.1)
//   --port N             TCP port (8080); 0 picks a free one
//   --db FILE|URL        SQLite database file (skyhop.db), created on first start, or a
//                        postgresql:// URL
//   --web DIR            serve the web build from DIR at "/" (off)
//   --threads N          workers for uploads and events (32)
//   --rate R             requests per second per client address (1000; 0 = no limit)
//   --burst B            requests at once per client address (2000)
//   --device-rate R      uploads per second per device (10; 0 = no limit)
//   --device-burst B     uploads at once per device (30)
//   --sync normal|full   normal survives a killed process; full also a power cut (normal)
//   --access-log DEST    access log: FILE, - for stdout (-), or off
//   --max-connections N  open connections in total (10000)
//   --max-connections-per-address N  per client address, IPv6 per /64 (256; 0 = no cap)
//   --idle-timeout S     s without a request before a connection is closed (5)
//   --request-timeout S  s for a request's header, and again for its body (10)
//   --tls-cert FILE, --tls-key FILE  serve HTTPS with this certificate chain and key (off)
//   --trusted-proxy ADDR a proxy whose X-Forwarded-For names the client; repeatable (none)
//   --name-rate R        new names per second per client address (0.1; 0 = no limit)
//   --name-burst B       new names at once per client address (10)
//   --verify-board KEY=SCENE  uploads to board KEY are re-run on course SCENE first; repeatable
//   --verify-workers N   re-runs at the same time (2)
//   --verify-queue N     uploads waiting for a re-run before 503 (256)
//   --simulator FILE     the skyhop-sim that re-runs them (the one built beside the server)
//   --remove NAME --board KEY, --recent N --board KEY, --backup FILE: see OperatorCommands.h
//   --help
#include <string>
#include <vector>

#include "server/OperatorCommands.h"
#include "server/ServerSettings.h"

namespace skyserver {

struct CommandLineResult {
  ServerSettings settings;
  OperatorRequest operatorRequest;  ///< an action other than None: run it instead of serving
  bool showHelp = false;
  std::string error;  ///< non-empty when the flags are wrong
};

CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments);
std::string UsageText();

}  // namespace skyserver
