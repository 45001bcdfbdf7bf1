/*
 * Serves one connection, plain or TLS, as a chain of asynchronous steps: wait for bytes, read the
 * header, read the body, handle, write, and back to waiting while the connection is kept alive.
 * Each step starts the next from its completion handler, and the handlers hold a shared_ptr to the
 * session, which is freed when the last one is gone. Requests that need the disk are handled on
 * the worker pool, and their answers are posted back to the socket's strand, where the session's
 * members are used. Refusals take the same writing path, then close.
 */
#include "server/HttpSession.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "server/HttpParsing.h"

namespace skyserver {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using ErrorCode = boost::system::error_code;
using std::chrono::milliseconds;

/// Bytes read at a time while waiting for a request.
constexpr std::size_t kReadChunk = 4096;
/// Room for one full header and body (an upload's may be megabytes; the buffer grows only as
/// far as a request needs) plus what a pipelining client sent after them.
constexpr std::size_t kBufferSlack = 16 * 1024;
/// After an error answer the rest of what the client sends is read and thrown away for a
/// moment, so that closing does not reset the connection before the client has read the answer.
constexpr milliseconds kDrainTime{1000};
constexpr std::size_t kMaxDrainBytes = 64 * 1024;

// Static, so the bytes outlive the asynchronous write that merely points at them.
const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

/// Fetches are answered from memory; a stored run (its recording or ghost) is read from the
/// database, so it goes to the workers like the writes.
bool RunsOnSocketThread(const ApiRequest& request) {
  if (request.method != "GET" && request.method != "HEAD") return false;
  return !request.path.ends_with("/recording") && !request.path.ends_with("/ghost");
}

// HTTP allows no body with these statuses, so Write leaves out the content type and length as
// well.
bool HasNoBody(int status) { return status == 204 || status == 304 || status < 200; }

template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
 public:
  template <class... StreamArgs>
  Session(Admission admission, std::string remoteAddress, ConnectionContext& context,
          StreamArgs&&... streamArgs)
      : stream_(std::forward<StreamArgs>(streamArgs)...),
        buffer_(context.settings.limits.maxHeaderBytes +
                std::max(context.settings.limits.maxBodyBytes, context.settings.limits.maxUploadBodyBytes) + kBufferSlack),
        context_(context),
        admission_(std::move(admission)),
        remoteAddress_(std::move(remoteAddress)) {}

  void Start() {
    // The caller is the accept handler, which does not run on this socket's strand; dispatch moves
    // the first step there, so that it follows the same rule as the later ones.
    asio::dispatch(stream_.get_executor(), [self = this->shared_from_this()] {
      if constexpr (kIsTls) {
        self->Handshake();
      } else {
        self->WaitForRequest();
      }
    });
  }

 private:
  // Needed at compile time: a tcp_stream has no handshake or TLS shutdown, so those calls must sit
  // in "if constexpr" branches that are discarded for it.
  static constexpr bool kIsTls = !std::is_same_v<Stream, beast::tcp_stream>;

  const HttpSettings& settings() const { return context_.settings; }
  // Deadlines are set on the TCP layer, which also carries the TLS traffic, so one timer covers
  // both kinds of stream.
  beast::tcp_stream& tcp() { return beast::get_lowest_layer(stream_); }

  void Handshake() {
    if constexpr (kIsTls) {
      tcp().expires_after(milliseconds(settings().headerTimeoutMs));
      stream_.async_handshake(asio::ssl::stream_base::server,
                              [self = this->shared_from_this()](const ErrorCode& error) {
                                if (error) return self->Close();
                                self->WaitForRequest();
                              });
    }
  }

  void WaitForRequest() {
    if (context_.stopping) return Close();
    // A Beast parser reads one message, so each request gets a new one. bodyLimit_ is reset to the
    // limit the parser starts with, so that a refusal during header parsing names the limit that
    // was exceeded.
    parser_.emplace();
    ApplyLimits(*parser_, settings().limits);
    bodyLimit_ = std::max(settings().limits.maxBodyBytes, settings().limits.maxUploadBodyBytes);
    if (buffer_.size() > 0) return ReadHeader();  // a pipelined request is already here
    // The idle deadline covers the wait for a request's first bytes; once they arrive, ReadHeader
    // replaces it with the header deadline.
    tcp().expires_after(milliseconds(settings().idleTimeoutMs));
    stream_.async_read_some(buffer_.prepare(kReadChunk),
                            [self = this->shared_from_this()](const ErrorCode& error,
                                                              std::size_t bytes) {
                              if (error) return self->Close();
                              self->buffer_.commit(bytes);
                              self->ReadHeader();
                            });
  }

  void ReadHeader() {
    // The clocks start when the first bytes are here, so the logged duration leaves out the idle
    // time between two requests.
    startWall_ = std::chrono::system_clock::now();
    startSteady_ = std::chrono::steady_clock::now();
    tcp().expires_after(milliseconds(settings().headerTimeoutMs));
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = this->shared_from_this()](const ErrorCode& error, std::size_t) {
                              self->OnHeader(error);
                            });
  }

  void OnHeader(const ErrorCode& error) {
    if (error) return OnReadError(error);
    if (auto refusal = CheckHeader(parser_->get(), settings().limits)) return Refuse(*refusal);
    bodyLimit_ = BodyLimitFor(parser_->get(), settings().limits);
    if (parser_->is_done()) return Handle();
    // A declared length over the limit is refused before any more of the body is read. A chunked
    // body declares none, so the parser gets the same limit below and stops once the chunks exceed
    // it.
    if (const auto length = parser_->content_length(); length && *length > bodyLimit_)
      return Refuse(RefusalFor(http::error::body_limit, bodyLimit_));
    parser_->body_limit(bodyLimit_);
    const auto expect = parser_->get()[http::field::expect];
    // Such a client holds its body back until it is told to go on. The checks above come first, so
    // a refused upload need not be sent at all. The size minus one leaves out the string's
    // terminating zero.
    if (beast::iequals(expect, "100-continue")) {
      asio::async_write(stream_, asio::buffer(kContinue, sizeof kContinue - 1),
                        [self = this->shared_from_this()](const ErrorCode& error, std::size_t) {
                          if (error) return self->Close();
                          self->ReadBody();
                        });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    tcp().expires_after(milliseconds(settings().bodyTimeoutMs));
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](const ErrorCode& error, std::size_t) {
                       if (error) return self->OnReadError(error);
                       self->Handle();
                     });
  }

  /// A malformed request gets its error answer; a timeout or a closed socket just ends.
  void OnReadError(const ErrorCode& error) {
    // Beast's HTTP errors share one category, and bad_field merely serves to obtain it. Timeouts
    // and socket errors belong to others and fall through to Close. The two exceptions mean that
    // the client closed the connection between requests or in the middle of one, so nobody waits
    // for an answer.
    if (error.category() == http::make_error_code(http::error::bad_field).category() &&
        error != http::error::end_of_stream && error != http::error::partial_message) {
      return Refuse(RefusalFor(error, bodyLimit_));
    }
    Close();
  }

  void Refuse(const HttpRefusal& refusal) {
    // Without a complete header there is no reliable method or path, so both stay empty in the log
    // line.
    if (parser_->is_header_done()) {
      method_ = std::string(parser_->get().method_string());
      path_ = DecodeTargetPath(parser_->get().target());
    }
    answer_ = ApiResponse{};
    answer_.status = refusal.status;
    answer_.body = ErrorBody(refusal.message);
    // After a refusal the rest of the request may still be on its way, and nothing marks where the
    // next one would begin, so the connection cannot be reused.
    keepAlive_ = false;
    head_ = false;
    Write();
  }

  void Handle() {
    HttpRequest& request = parser_->get();
    ++served_;
    // served_ already includes this request: with a maximum of 100, the 100th answer tells the
    // client that the connection closes.
    keepAlive_ = request.keep_alive() && served_ < settings().keepAliveMaxRequests;
    head_ = request.method() == http::verb::head;
    version_ = request.version();
    clientAddress_ = ClientAddress(request, remoteAddress_, context_.trustedProxies);
    // Moves the body out of the parser's request; what is needed from the request itself is read
    // above.
    ApiRequest api = ToApiRequest(request, clientAddress_);
    method_ = api.method;
    path_ = api.path;
    if (RunsOnSocketThread(api)) {
      answer_ = context_.router.Handle(api);
      return Write();
    }
    // A verified upload answers later, from the verifier's thread, once its re-run has ended;
    // the worker is free again at once.
    asio::post(context_.workers, [self = this->shared_from_this(), api = std::move(api)] {
      self->context_.router.HandleAsync(api, [self](ApiResponse answer) {
        // The callback may run on another thread, so the answer is posted to the socket's strand
        // before it touches the session. No read is pending meanwhile, so a pipelined request
        // waits and answers keep the order of their requests.
        asio::post(self->stream_.get_executor(), [self, answer = std::move(answer)]() mutable {
          self->answer_ = std::move(answer);
          self->Write();
        });
      });
    });
  }

  void Write() {
    // Logged once the answer is ready rather than once it is written: a shutdown may drop the
    // write's completion, and the request was answered all the same.
    context_.log.Write({startWall_, clientAddress_.empty() ? remoteAddress_ : clientAddress_,
                        method_, path_, answer_.status,
                        std::chrono::steady_clock::now() - startSteady_});
    response_ = {};
    response_.version(version_);
    response_.result(static_cast<unsigned>(answer_.status));
    for (const auto& [name, value] : answer_.headers) response_.set(name, value);
    const std::string_view body = answer_.Body();
    // A HEAD answer states the length the GET would have but sends no bytes: for a 500-byte body,
    // Content-Length is 500 and the body span stays empty. The span points into answer_, which
    // must stay unchanged until OnWritten.
    if (!HasNoBody(answer_.status)) {
      if (!answer_.contentType.empty()) response_.set(http::field::content_type, answer_.contentType);
      response_.content_length(body.size());
      if (!head_) response_.body() = {body.data(), body.size()};
    }
    response_.keep_alive(keepAlive_);
    tcp().expires_after(milliseconds(settings().writeTimeoutMs));
    http::async_write(stream_, response_,
                      [self = this->shared_from_this()](const ErrorCode& error, std::size_t) {
                        self->OnWritten(error);
                      });
  }

  void OnWritten(const ErrorCode& error) {
    // Cleared so that a refusal of the next request, before its header is complete, is not logged
    // with this one's path or client. The answer may go now that the write has ended and nothing
    // points at its bytes.
    method_.clear();
    path_.clear();
    clientAddress_.clear();
    answer_ = {};
    if (error) return Close();
    if (!keepAlive_) return CloseAfterAnswer();
    WaitForRequest();
  }

  // Reached after refusals and also after an ordinary last answer, when the client asked to close
  // or the request maximum is used up.
  void CloseAfterAnswer() {
    if constexpr (kIsTls) {
      tcp().expires_after(kDrainTime);
      // Sends the TLS closing alert and waits for the client's, for no longer than the drain time.
      stream_.async_shutdown([self = this->shared_from_this()](const ErrorCode&) { self->Close(); });
    } else {
      ErrorCode ignored;
      // Closes the sending side alone: the client sees the end of the answer while its own bytes
      // can still be read and discarded.
      tcp().socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
      tcp().expires_after(kDrainTime);
      Drain();
    }
  }

  void Drain() {
    // Emptied each round, so the drain reuses the same space. The deadline was set once before the
    // first read and bounds the whole drain, not each read. With full 4096-byte reads, 16 of them
    // reach 65536, which is still allowed, and the 17th closes the connection.
    buffer_.clear();
    tcp().async_read_some(buffer_.prepare(kReadChunk),
                          [self = this->shared_from_this()](const ErrorCode& error,
                                                            std::size_t bytes) {
                            self->drained_ += bytes;
                            if (error || self->drained_ > kMaxDrainBytes) return self->Close();
                            self->Drain();
                          });
  }

  void Close() {
    ErrorCode ignored;
    tcp().socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    tcp().close();
  }

  Stream stream_;
  beast::flat_buffer buffer_;
  // A reference, so the context must outlive the session.
  ConnectionContext& context_;
  Admission admission_;
  std::string remoteAddress_;
  std::optional<RequestParser> parser_;
  int served_ = 0;
  std::size_t drained_ = 0;
  std::uint64_t bodyLimit_ = 0;  ///< of the request being read

  // The request being answered.
  std::chrono::system_clock::time_point startWall_;
  std::chrono::steady_clock::time_point startSteady_;
  std::string clientAddress_;  ///< the peer, or the client a trusted proxy named
  std::string method_;
  std::string path_;
  unsigned version_ = 11;
  bool keepAlive_ = false;
  bool head_ = false;
  ApiResponse answer_;  ///< owns (or shares) the bytes response_ points at until written
  http::response<http::span_body<const char>> response_;
};

}  // namespace

void ServeConnection(asio::ip::tcp::socket socket, Admission admission, std::string remoteAddress,
                     ConnectionContext& context, asio::ssl::context* tls) {
  ErrorCode ignored;
  // Turns off Nagle's algorithm, so a small answer is not held back to be merged with later data.
  // A failure costs some delay at most and is ignored.
  socket.set_option(asio::ip::tcp::no_delay(true), ignored);
  if (tls != nullptr) {
    // The session must be owned by a shared_ptr before Start, because shared_from_this throws
    // without one. For the same reason the first step is not taken in the constructor.
    std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
        std::move(admission), std::move(remoteAddress), context, std::move(socket), *tls)
        ->Start();
  } else {
    std::make_shared<Session<beast::tcp_stream>>(std::move(admission), std::move(remoteAddress),
                                                 context, std::move(socket))
        ->Start();
  }
}

}  // namespace skyserver
