#pragma once
// One client connection, from its first byte to its close, on Asio's sockets and Beast's
// parser. Every phase has its own deadline: the wait for a request (idle), the header from its
// first byte, the body after the header, and the answer's write. Requests on one connection are
// read one after the other, so pipelined requests are answered in the order they came.
// Fetches run on the socket threads (they are answered from memory); uploads and events go to
// the worker pool, because they wait for the disk.
#include <atomic>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "server/AccessLog.h"
#include "server/ConnectionLimiter.h"
#include "server/HttpParsing.h"
#include "server/ServerSettings.h"
#include "server/ServiceRouter.h"

namespace skyserver {

/// What every connection of one server shares; outlives them all.
struct ConnectionContext {
  ServiceRouter& router;
  const HttpSettings& settings;
  AccessLog& log;
  boost::asio::thread_pool& workers;
  std::atomic<bool>& stopping;
  const TrustedProxies& trustedProxies;
};

/// Serves the accepted socket until the connection ends. tls null: plain HTTP.
void ServeConnection(boost::asio::ip::tcp::socket socket, Admission admission,
                     std::string remoteAddress, ConnectionContext& context,
                     boost::asio::ssl::context* tls);

}  // namespace skyserver
