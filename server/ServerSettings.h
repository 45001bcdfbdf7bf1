#pragma once
// Everything an operator can set on the command line (see CommandLine.h for the flags).
#include <string>
#include <vector>

#include "server/Database.h"
#include "server/HttpLimits.h"
#include "server/ReplayVerifier.h"
#include "server/ServiceRouter.h"

namespace skyserver {

struct HttpSettings {
  std::string host = "127.0.0.1";  ///< address to listen on; loopback unless told otherwise
  int port = 8080;                 ///< TCP port; 0 picks a free one
  int threads = 32;                ///< workers for uploads and events (they wait for the disk)
  int ioThreads = 0;               ///< threads serving sockets; 0: one per usable CPU, at most 8
  int idleTimeoutMs = 5000;        ///< ms a connection may wait before starting its next request
  int headerTimeoutMs = 10000;     ///< ms for a request header from its first byte; TLS handshake
  int bodyTimeoutMs = 10000;       ///< ms for the whole body, after the header
  int writeTimeoutMs = 10000;      ///< ms a client may take to take its answer
  int keepAliveMaxRequests = 1000; ///< requests on one connection before it is closed
  int maxConnections = 10000;      ///< open connections in total; more are closed at once
  /// Open connections per client address (IPv6: per /64); 0 = no cap. Players behind one NAT
  /// share an address, so this only keeps one address from taking most of maxConnections.
  int maxConnectionsPerAddress = 256;
  int listenBacklog = 1024;        ///< pending connections the kernel queues before accept
  HttpLimits limits;               ///< header size, header fields, body size
  std::string accessLog = "-";     ///< "-": stdout, "": off, otherwise a file appended to
  std::string tlsCertFile;         ///< PEM certificate chain; with tlsKeyFile: HTTPS only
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
  /// The re-runs of the boards in router.verification. An empty simulator means the skyhop-sim
  /// built beside this server; an empty scratch folder, a private one in the temporary folder.
  VerifierSettings verifier;
};

}  // namespace skyserver
