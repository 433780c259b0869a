// HTTP/1.1 requests and responses as the test host reads and writes them.
//
// `RequestParser` is fed the bytes of one connection as they arrive and
// yields one request at a time; bytes after a request stay for the next one
// (keep-alive). It refuses what the host never needs: bodies sent in chunks,
// heads over 16 KiB, bodies over the limit, malformed lines. One parser per
// connection; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillory::testhost {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;
  bool keep_alive = true;

  // The first header of that (lower-case) name.
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
  [[nodiscard]] std::string_view path() const;   // target without query and fragment
  [[nodiscard]] std::string_view query() const;  // after "?", without it; empty when none
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The body carries a secret (a revealed Vault note): the server zeroes it,
  // and the bytes it wrote, once they are sent.
  bool secret = false;

  static HttpResponse text(int status, std::string body);
  HttpResponse& with(std::string name, std::string value);
  // Status line, headers, Content-Length and Connection, up to the body.
  [[nodiscard]] std::string head(bool keep_alive) const;
  // The head, then the body.
  [[nodiscard]] std::string serialise(bool keep_alive) const;
};

class RequestParser {
 public:
  static constexpr std::size_t kMaxHead = 16 * 1024;

  explicit RequestParser(std::size_t max_body) : max_body_(max_body) {}

  enum class State : std::uint8_t { need_more, ready, failed };
  // Adds bytes; `ready` when a whole request is buffered (take it with
  // `take`), `failed` with `error_status` set when the stream is unusable.
  [[nodiscard]] State feed(std::string_view bytes);
  [[nodiscard]] HttpRequest take();
  [[nodiscard]] int error_status() const { return error_status_; }

 private:
  [[nodiscard]] State parse();

  std::size_t max_body_;
  std::string buffer_;
  std::optional<HttpRequest> request_;
  std::size_t body_length_ = 0;
  std::size_t head_length_ = 0;
  int error_status_ = 0;
};

[[nodiscard]] std::string_view status_reason(int status);

}  // namespace quillory::testhost
