#pragma once
// Everything an operator can set on the command line (see CommandLine.h for the flags).
#include <string>

#include "server/Database.h"
#include "server/ServiceRouter.h"

namespace skyserver {

struct HttpSettings {
  std::string host = "127.0.0.1";  ///< address to listen on; loopback unless told otherwise
  int port = 8080;                 ///< TCP port; 0 picks a free one
  int threads = 32;                ///< worker threads; each serves one connection at a time
  int keepAliveSeconds = 5;        ///< s: an idle kept-alive connection is closed after this
  int keepAliveMaxRequests = 1000; ///< requests on one connection before it is closed
  int readTimeoutSeconds = 5;      ///< s: a client that sends nothing for this long is dropped
  int listenBacklog = 1024;        ///< pending connections the kernel queues before accept
};

struct ServerSettings {
  HttpSettings http;
  DatabaseSettings database;
  RouterSettings router;
  std::string webFolder;  ///< folder of the web build served at "/"; empty: none
};

}  // namespace skyserver
