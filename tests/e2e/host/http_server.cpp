/*
 * Accepts connections on the loopback address and takes each through a cycle: read, parse, hand
 * the request to the handler, queue the answer, write it, then parse again or close. A
 * connection's I/O and state changes run on its own strand; calls from other threads are posted
 * there, and only the atomic `closed_` is read outside it. Pending operations, Responders and
 * EventStreams share ownership of the Connection, so it and its socket go when the last of them
 * does.
 */
#include "tests/e2e/host/http_server.h"

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "core/crypto/secret_bytes.h"
#include "desktop/platform/answer.h"

namespace quillory::testhost {

using asio::ip::tcp;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, std::size_t max_body, const RequestHandler& handler)
      : socket_(std::move(socket)), strand_(asio::make_strand(socket_.get_executor())), parser_(max_body),
        handler_(handler) {}

  // Needs a shared owner already in place, because `shared_from_this` does not work inside the
  // constructor.
  void start() {
    asio::post(strand_, [self = shared_from_this()] { self->read(); });
  }

  void send(HttpResponse response) {
    // A secret body leaves no copy behind: the response's own is zeroed when
    // it is let go of (sent or dropped), the bytes written once written.
    const bool secret = response.secret;
    // The deleter also runs when the posted task is destroyed without having run, as happens when
    // the server stops first.
    std::shared_ptr<HttpResponse> held(new HttpResponse(std::move(response)), [](HttpResponse* r) {
      if (r->secret) secret_wipe(r->body);
      delete r;
    });
    if (secret) secret_wipe(response.body);
    asio::post(strand_, [self = shared_from_this(), held = std::move(held), secret] {
      bool keep = self->keep_alive_;
      // The head and the body go out as two writes: the body, megabytes for
      // a large stream, is sent from its own buffer rather than copied.
      self->queue(held->head(keep));
      if (!held->body.empty()) self->queue(std::move(held->body), secret);
      if (keep) {
        // Must be cleared before `next_request`: `handle_state` returns at once while `busy_` is
        // set, and the connection would then never read again.
        self->busy_ = false;
        self->next_request();
      } else {
        // Setting this after queueing is in time, because the write's completion runs on this same
        // strand and so cannot start before this task ends.
        self->close_after_write_ = true;
      }
    });
  }

  // Leaves `busy_` set for good, so no further request is taken from this connection. The head is
  // written out here rather than by `HttpResponse::head`, which would add a Content-Length; a
  // `body` given with it becomes the start of the stream.
  void open_stream(HttpResponse head) {
    std::string text = "HTTP/1.1 " + std::to_string(head.status) + " " + std::string(status_reason(head.status)) + "\r\n";
    for (const auto& [n, v] : head.headers) text += n + ": " + v + "\r\n";
    text += "Connection: close\r\n\r\n" + head.body;
    asio::post(strand_, [self = shared_from_this(), text = std::move(text)] {
      self->queue(text);
      self->watch_for_close();
    });
  }

  // True means only that the text was handed to the strand; the peer may still go before it is
  // written. Texts posted one after another keep their order.
  bool write_stream(std::string text) {
    if (closed_) return false;
    asio::post(strand_, [self = shared_from_this(), text = std::move(text)] { self->queue(text); });
    return true;
  }

  [[nodiscard]] bool closed() const { return closed_; }

 private:
  void read() {
    socket_.async_read_some(asio::buffer(buffer_), asio::bind_executor(strand_, [self = shared_from_this()](
                                                                                    std::error_code ec, std::size_t n) {
      if (ec) return self->close();
      self->handle_state(self->parser_.feed({self->buffer_.data(), n}));
    }));
  }

  // A client may send its next request before the last answer, so bytes already buffered are
  // parsed before the socket is read again.
  void next_request() { handle_state(parser_.feed({})); }

  void handle_state(RequestParser::State state) {
    // Reading starts again only from the `need_more` case below, so while a request is being
    // answered no ordinary read is outstanding.
    if (busy_) return;
    switch (state) {
      case RequestParser::State::need_more:
        return read();
      case RequestParser::State::failed: {
        keep_alive_ = false;
        busy_ = true;
        // The stream cannot be picked up again after a malformed request: the error answer is the
        // last thing written, then the socket closes.
        close_after_write_ = true;
        queue(HttpResponse::text(parser_.error_status(), std::string(status_reason(parser_.error_status())))
                  .serialise(false));
        return;
      }
      case RequestParser::State::ready: {
        HttpRequest request = parser_.take();
        keep_alive_ = request.keep_alive;
        // The handler runs on the strand and may answer before it returns. `send` posts its work,
        // so that work finds `keep_alive_` and `busy_` already set for this request.
        busy_ = true;
        handler_(std::move(request), Responder(shared_from_this()));
        return;
      }
    }
  }

  // A stream's peer sends nothing more; a read ending tells that it went.
  void watch_for_close() {
    socket_.async_read_some(asio::buffer(buffer_), asio::bind_executor(strand_, [self = shared_from_this()](
                                                                                    std::error_code ec, std::size_t) {
      if (ec) return self->close();
      self->watch_for_close();
    }));
  }

  void queue(std::string text, bool secret = false) {
    // Wrapped before the `closed_` check, so that a secret text is zeroed even when it is dropped.
    platform::AnswerBuffer held(std::move(text), secret);
    if (closed_) return;
    outbox_.push_back(std::move(held));
    if (!writing_) write_next();
  }

  void write_next() {
    if (outbox_.empty()) {
      writing_ = false;
      if (close_after_write_) close();
      return;
    }
    writing_ = true;
    // One write at a time, or the bytes of two texts could mix. The buffer points into the front
    // element, which stays in place while others are pushed on the back of the deque.
    asio::async_write(socket_, asio::buffer(outbox_.front().text()),
                      asio::bind_executor(strand_, [self = shared_from_this()](std::error_code ec, std::size_t) {
                        // The deque is only cleared here, never under a write in flight.
                        self->outbox_.pop_front();
                        if (ec || self->closed_) {
                          self->outbox_.clear();
                          self->writing_ = false;
                          return self->close();
                        }
                        self->write_next();
                      }));
  }

  void close() {
    if (closed_) return;
    closed_ = true;
    // A write in flight still reads from the front element. In that case the outbox is left alone,
    // and the write's completion, which closing the socket brings about, clears it.
    if (!writing_) outbox_.clear();
    std::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

  tcp::socket socket_;
  asio::strand<tcp::socket::executor_type> strand_;
  std::array<char, 16 * 1024> buffer_{};
  RequestParser parser_;
  // Borrowed from `HttpServer::Impl`, which must outlive any request being handled.
  const RequestHandler& handler_;
  std::deque<platform::AnswerBuffer> outbox_;  // zeroes a secret text once written or dropped
  bool writing_ = false;
  bool busy_ = false;
  bool keep_alive_ = true;
  bool close_after_write_ = false;
  std::atomic<bool> closed_ = false;
};

EventStream::EventStream(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
bool EventStream::write(std::string text) { return connection_->write_stream(std::move(text)); }
bool EventStream::open() const { return !connection_->closed(); }

Responder::Responder(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
void Responder::send(HttpResponse response) const { connection_->send(std::move(response)); }
std::shared_ptr<EventStream> Responder::open_stream(HttpResponse head) const {
  connection_->open_stream(std::move(head));
  return std::make_shared<EventStream>(connection_);
}

struct HttpServer::Impl {
  asio::io_context io;
  // Declared after `io`, which it is built on; members are destroyed in reverse, so `io` goes
  // last.
  tcp::acceptor acceptor{io};
  std::size_t max_body;
  RequestHandler handler;
  std::vector<std::thread> threads;
  // Keeps `io.run()` from returning when there is nothing to do, until `stop` lets go of it.
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);

  // Keeps one accept pending and starts the next from its completion, after a failed accept too,
  // for as long as the acceptor is open.
  void accept() {
    acceptor.async_accept([this](std::error_code ec, tcp::socket socket) {
      if (!ec) {
        // Answers are small and sent whole: no reason to hold them back.
        std::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<Connection>(std::move(socket), max_body, handler)->start();
      }
      if (acceptor.is_open()) accept();
    });
  }
};

// Connections can queue in the kernel from `listen` on, but none is served until `run` or `start`
// gives `io` a thread.
HttpServer::HttpServer(std::uint16_t port, std::size_t max_body, RequestHandler handler) : impl_(new Impl) {
  impl_->max_body = max_body;
  impl_->handler = std::move(handler);
  tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  impl_->accept();
}

HttpServer::~HttpServer() { stop(); }

// Asks the socket rather than remembering the argument, so a port of 0 comes back as the one the
// system picked.
std::uint16_t HttpServer::port() const { return impl_->acceptor.local_endpoint().port(); }

// The calling thread counts as one: 4 starts three more and joins in, while 0 and 1 both use the
// caller alone.
void HttpServer::run(unsigned threads) {
  start(threads > 0 ? threads - 1 : 0);
  impl_->io.run();
}

void HttpServer::start(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) impl_->threads.emplace_back([this] { impl_->io.run(); });
}

// May be called again, as the destructor does after an explicit stop. Handlers still waiting are
// not run.
void HttpServer::stop() {
  impl_->work.reset();
  impl_->io.stop();
  for (auto& t : impl_->threads) {
    // A thread cannot join itself, so a `stop` called from within a handler passes over its own
    // thread.
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
  }
}

}  // namespace quillory::testhost
