#pragma once
// Everything an operator can set on the command line (see CommandLine.h for the flags).
#include <string>
#include <vector>

#include "server/Database.h"
#include "server/HttpLimits.h"
#include "server/ServiceRouter.h"

namespace skyserver {

struct HttpSettings {
  std::string host = "127.0.0.1";  ///< address to listen on; loopback unless told otherwise
  int port = 8080;                 ///< TCP port; 0 picks a free one
  int threads = 32;                ///< workers for uploads and events (they wait for the disk)
  int ioThreads = 0;               ///< threads serving the sockets; 0: one per CPU the process may use (at most 8)
  int idleTimeoutMs = 5000;        ///< ms: a connection that starts no request for this long is closed
  int headerTimeoutMs = 10000;     ///< ms: the whole request header must arrive within this, from its first byte
  int bodyTimeoutMs = 10000;       ///< ms: the whole body must arrive within this, after the header
  int writeTimeoutMs = 10000;      ///< ms: a client that does not take its answer within this is dropped
  int keepAliveMaxRequests = 1000; ///< requests on one connection before it is closed
  int maxConnections = 10000;      ///< open connections in total; more are closed at once
  int maxConnectionsPerAddress = 64; ///< open connections per client address (IPv6: per /64); 0 = no cap
  int listenBacklog = 1024;        ///< pending connections the kernel queues before accept
  HttpLimits limits;               ///< header size, header fields, body size
  std::string accessLog = "-";     ///< "-": stdout, "": off, otherwise a file appended to
  std::string tlsCertFile;         ///< PEM certificate chain; with tlsKeyFile the server speaks HTTPS only
  std::string tlsKeyFile;          ///< PEM private key of that certificate
  /// Proxies whose X-Forwarded-For names the client (for the rate limit, the connection cap
  /// and the log); from any other peer the header is ignored.
  std::vector<std::string> trustedProxies;
};

struct ServerSettings {
  HttpSettings http;
  DatabaseSettings database;
  RouterSettings router;
  std::string webFolder;  ///< folder of the web build served at "/"; empty: none
};

}  // namespace skyserver
