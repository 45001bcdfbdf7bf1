/*
 * Accepts connections on an Asio io_context run by several threads and hands each admitted socket
 * to a session. Bind opens the acceptor and starts the accept chain, in which each completed
 * accept starts the next; Run then lends its calling thread to the io_context until Stop. Sessions
 * share the settings, log, worker pool and stop flag through one ConnectionContext, which lives in
 * Impl beside the objects it is built from. Destruction stops the io_context first and then waits
 * for the workers.
 */
#include "server/HttpServer.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include "server/AccessLog.h"
#include "server/ConnectionLimiter.h"
#include "server/HttpSession.h"

namespace skyserver {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

/// When accept fails for want of file descriptors, wait this long before trying again rather
/// than spinning; open connections close meanwhile.
constexpr std::chrono::milliseconds kAcceptRetryDelay{50};
constexpr int kMaxDefaultIoThreads = 8;

// Counts the CPUs this process may run on, not those of the machine: pinned to 2 of 64 it gives 2,
// with 32 usable it gives 8. When the affinity cannot be read it falls back to 1.
int DefaultIoThreads() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int usable = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  return std::clamp(usable, 1, kMaxDefaultIoThreads);
}

TrustedProxies NormalisedProxies(const std::vector<std::string>& addresses) {
  TrustedProxies trusted;
  for (const std::string& text : addresses) {
    // Stored in the same normalised form that ClientAddress compares with; a typing error stops
    // the start instead of leaving a proxy silently untrusted.
    const std::optional<std::string> address = NormaliseAddress(text);
    if (!address) throw std::runtime_error("trusted proxy '" + text + "' is not an IP address");
    trusted.insert(*address);
  }
  return trusted;
}

/// TLS 1.2 and newer only, with the certificate and key the operator named.
std::unique_ptr<asio::ssl::context> TlsContext(const HttpSettings& settings) {
  // Neither file named means plain HTTP, signalled by null; naming just one of them is an error,
  // so a half-configured server does not start without encryption.
  if (settings.tlsCertFile.empty() && settings.tlsKeyFile.empty()) return nullptr;
  if (settings.tlsCertFile.empty() || settings.tlsKeyFile.empty()) {
    throw std::runtime_error("HTTPS needs both --tls-cert and --tls-key");
  }
  auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
  context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                       asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                       asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
  const auto load = [](const std::string& what, const std::string& file, const auto& loader) {
    ErrorCode error;
    loader(error);
    if (error) throw std::runtime_error("cannot load TLS " + what + " " + file + ": " + error.message());
  };
  load("certificate", settings.tlsCertFile, [&](ErrorCode& error) {
    context->use_certificate_chain_file(settings.tlsCertFile, error);
  });
  load("key", settings.tlsKeyFile, [&](ErrorCode& error) {
    context->use_private_key_file(settings.tlsKeyFile, asio::ssl::context::pem, error);
  });
  // Both files can load and still not match; checking here reports that at start rather than in
  // each client's handshake.
  if (SSL_CTX_check_private_key(context->native_handle()) != 1) {
    throw std::runtime_error("TLS key " + settings.tlsKeyFile + " does not belong to certificate " +
                             settings.tlsCertFile);
  }
  return context;
}

}  // namespace

struct HttpServer::Impl {
  // Members are initialised in the order they are declared below, not in the order of this list.
  // The limiter takes the member trusted and the context takes several members, so those must stay
  // declared before them. The parameter settings hides the member, hence this->settings for the
  // context.
  Impl(ServiceRouter& router, const HttpSettings& settings)
      : settings(settings),
        trusted(NormalisedProxies(settings.trustedProxies)),
        tls(TlsContext(settings)),
        log(settings.accessLog),
        limiter(static_cast<std::size_t>(settings.maxConnections),
                static_cast<std::size_t>(settings.maxConnectionsPerAddress), trusted),
        workers(static_cast<std::size_t>(settings.threads)),
        context{router, this->settings, log, workers, stopping, trusted},
        acceptor(io),
        retryTimer(io) {}

  void Accept() {
    // Each socket gets a strand of its own, so the handlers of one connection do not overlap
    // although several threads run the io_context.
    acceptor.async_accept(asio::make_strand(io), [this](const ErrorCode& error, tcp::socket socket) {
      if (error == asio::error::operation_aborted || stopping) return;
      if (error) {
        // Out of file descriptors (or another passing failure): pause instead of spinning.
        retryTimer.expires_after(kAcceptRetryDelay);
        // A cancelled wait calls Accept too; Stop has set stopping before it cancels, so the next
        // accept handler ends the chain there.
        retryTimer.async_wait([this](const ErrorCode&) { Accept(); });
        return;
      }
      Admit(std::move(socket));
      Accept();
    });
  }

  void Admit(tcp::socket socket) {
    ErrorCode endpointError;
    const tcp::endpoint peer = socket.remote_endpoint(endpointError);
    if (endpointError) return;  // already gone
    Admission admission = limiter.TryAdmit(peer.address());
    if (!admission) return;  // the socket closes as it goes out of scope
    // The admission moves into the session along with the socket, which ties it to the
    // connection's lifetime.
    ServeConnection(std::move(socket), std::move(admission), peer.address().to_string(), context,
                    tls.get());
  }

  HttpSettings settings;
  TrustedProxies trusted;
  std::unique_ptr<asio::ssl::context> tls;  ///< null: plain HTTP
  AccessLog log;
  ConnectionLimiter limiter;
  asio::thread_pool workers;
  std::atomic<bool> stopping{false};
  ConnectionContext context;
  // Declared after the context, limiter and log, and therefore destroyed before them: destroying
  // the io_context drops the handlers still pending, and with them the sessions they keep alive,
  // which refer to those objects. The acceptor and timer below need the io_context and go before
  // it.
  asio::io_context io;
  tcp::acceptor acceptor;
  asio::steady_timer retryTimer;
};

HttpServer::HttpServer(ServiceRouter& router, const HttpSettings& settings)
    : impl_(std::make_unique<Impl>(router, settings)) {}

HttpServer::~HttpServer() {
  Stop();
  // Workers may still post answers to the sockets' strands; they finish before those go.
  impl_->workers.join();
}

int HttpServer::Bind() {
  Impl& impl = *impl_;
  const std::string& host = impl.settings.host;
  try {
    // The host must be a literal IP address; names are not resolved, and make_address throws on
    // them.
    const tcp::endpoint endpoint(asio::ip::make_address(host),
                                 static_cast<unsigned short>(impl.settings.port));
    impl.acceptor.open(endpoint.protocol());
    // Plain SO_REUSEADDR allows a quick restart; SO_REUSEPORT is left off, as it would let a
    // second server on the same port silently take half of the connections.
    impl.acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl.acceptor.bind(endpoint);
    impl.acceptor.listen(impl.settings.listenBacklog);
  } catch (const std::exception& error) {
    throw std::runtime_error("cannot listen on " + host + ":" +
                             std::to_string(impl.settings.port) + ": " + error.what());
  }
  // The first accept is queued before Run, because io_context::run returns at once when it has no
  // work.
  impl.Accept();
  return impl.acceptor.local_endpoint().port();
}

void HttpServer::Run() {
  Impl& impl = *impl_;
  const int threads = impl.settings.ioThreads > 0 ? impl.settings.ioThreads : DefaultIoThreads();
  std::vector<std::thread> extra;
  // Counts from 1 because the calling thread serves as well: 4 threads means 3 extra ones.
  for (int i = 1; i < threads; ++i) extra.emplace_back([&impl] { impl.io.run(); });
  impl.io.run();
  for (std::thread& thread : extra) thread.join();
  // Flushed after the joins, when no socket thread is left to add lines.
  impl.log.Flush();
}

void HttpServer::Stop() {
  Impl& impl = *impl_;
  // The exchange lets the first caller through and turns later calls, such as the destructor's
  // after an explicit Stop, into no-ops.
  if (impl.stopping.exchange(true)) return;
  asio::post(impl.io, [&impl] {
    ErrorCode ignored;
    impl.acceptor.close(ignored);
    impl.retryTimer.cancel();
  });
  // A stopped io_context stays stopped until restarted, so a Run that begins after this returns at
  // once.
  impl.io.stop();
}

}  // namespace skyserver
