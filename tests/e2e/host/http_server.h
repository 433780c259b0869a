// A small HTTP/1.1 server on 127.0.0.1 for the test host: keep-alive, one
// request at a time per connection, a body limit, and responses that may be
// given later from any thread or turned into an open event stream.
//
// The handler runs on one of the server's threads with the request and a
// Responder; it must answer exactly once, by `send` or `open_stream`. A
// connection reads its next request only after the previous one is answered.
// Threads: `run` blocks on the given number of threads until `stop`; Responder
// and EventStream may be used from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tests/e2e/host/http_message.h"

namespace quillory::testhost {

class Connection;

// An open response whose body is written piece by piece until either side
// closes it.
class EventStream {
 public:
  explicit EventStream(std::shared_ptr<Connection> connection);
  // False once the peer has gone; the text is then dropped.
  bool write(std::string text);
  [[nodiscard]] bool open() const;

 private:
  std::shared_ptr<Connection> connection_;
};

class Responder {
 public:
  explicit Responder(std::shared_ptr<Connection> connection);
  void send(HttpResponse response) const;
  // Sends the head (no length: the body runs until the connection closes).
  [[nodiscard]] std::shared_ptr<EventStream> open_stream(HttpResponse head) const;

 private:
  std::shared_ptr<Connection> connection_;
};

using RequestHandler = std::function<void(HttpRequest, Responder)>;

class HttpServer {
 public:
  // Binds 127.0.0.1:port (0 picks a free one) at once; throws
  // std::system_error when the port cannot be had.
  HttpServer(std::uint16_t port, std::size_t max_body, RequestHandler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  [[nodiscard]] std::uint16_t port() const;
  void run(unsigned threads);  // blocks until stop()
  void start(unsigned threads);  // runs on threads of its own
  // Stops serving and waits for the server's own threads. Anything that still
  // holds a Responder or an EventStream must be dropped before the server.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillory::testhost
