/*
 * Parses HTTP/1.x requests out of a byte stream and writes responses as text. feed() gathers
 * bytes; parse() reads the head once, then waits until the announced body has arrived. At ready
 * the caller takes the request, which leaves bytes of the next one in the buffer. The first error
 * fixes a status to answer with, and the parser stays failed from then on. Responses are built
 * with text() and with(), and head() adds the length and connection lines.
 */
#include "tests/e2e/host/http_message.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quillory::testhost {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool is_token(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

bool has_control(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; });
}

}  // namespace

// Names are compared exactly, and the parser stores them in lower case, so ask for "content-type",
// not "Content-Type". Of repeated headers the first is returned.
std::optional<std::string_view> HttpRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (n == name) return std::string_view(v);
  }
  return std::nullopt;
}

std::string_view HttpRequest::path() const {
  std::string_view t = target;
  return t.substr(0, t.find_first_of("?#"));
}

std::string_view HttpRequest::query() const {
  std::string_view t = target;
  auto q = t.find('?');
  if (q == std::string_view::npos) return {};
  auto rest = t.substr(q + 1);
  return rest.substr(0, rest.find('#'));
}

HttpResponse HttpResponse::text(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  return r;
}

HttpResponse& HttpResponse::with(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

// Content-Length comes from body and Connection from the argument, so neither belongs in headers,
// where it would be sent twice.
std::string HttpResponse::head(bool keep_alive) const {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(status_reason(status)) + "\r\n";
  for (const auto& [n, v] : headers) out += n + ": " + v + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return out;
}

std::string HttpResponse::serialise(bool keep_alive) const { return head(keep_alive) + body; }

RequestParser::State RequestParser::feed(std::string_view bytes) {
  if (error_status_ != 0) return State::failed;
  buffer_.append(bytes);
  return parse();
}

// Valid only after State::ready, since it moves out of request_. Bytes after this request stay
// buffered; a pipelined request is parsed at the next feed(), which may be given no bytes.
HttpRequest RequestParser::take() {
  HttpRequest r = std::move(*request_);
  request_.reset();
  buffer_.erase(0, head_length_ + body_length_);
  head_length_ = body_length_ = 0;
  return r;
}

RequestParser::State RequestParser::parse() {
  auto fail = [&](int status) {
    error_status_ = status;
    return State::failed;
  };
  if (!request_) {
    auto end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) return buffer_.size() > kMaxHead ? fail(431) : State::need_more;
    if (end + 4 > kMaxHead) return fail(431);
    std::string_view head(buffer_.data(), end);
    HttpRequest r;
    auto line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    auto sp1 = line.find(' ');
    auto sp2 = line.rfind(' ');
    // The first and last space delimit the target. Equal positions mean a single space, as in "GET
    // /", so the version is missing; a further space, as in "GET /a b HTTP/1.1", lands inside the
    // target and is refused below.
    if (sp1 == std::string_view::npos || sp1 == sp2) return fail(400);
    r.method = std::string(line.substr(0, sp1));
    r.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    std::string_view version = line.substr(sp2 + 1);
    if (!is_token(r.method) || r.target.empty() || r.target.front() != '/' || has_control(r.target) ||
        r.target.find(' ') != std::string::npos) {
      return fail(400);
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return fail(505);
    r.keep_alive = version == "HTTP/1.1";
    std::string_view rest = line_end == std::string_view::npos ? std::string_view{} : head.substr(line_end + 2);
    std::optional<std::size_t> length;
    while (!rest.empty()) {
      auto e = rest.find("\r\n");
      std::string_view h = rest.substr(0, e);
      rest = e == std::string_view::npos ? std::string_view{} : rest.substr(e + 2);
      auto colon = h.find(':');
      if (colon == std::string_view::npos || !is_token(h.substr(0, colon))) return fail(400);
      std::string name = lower(h.substr(0, colon));
      std::string_view value = trim(h.substr(colon + 1));
      if (has_control(value)) return fail(400);
      // Only bodies of a declared length can be read, so a chunked one is refused rather than
      // taken for the next request.
      if (name == "transfer-encoding") return fail(501);
      if (name == "content-length") {
        std::size_t n = 0;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // The whole value must be digits that fit std::size_t: "+5" and "5, 5" give 400. A
        // repeated header passes if it agrees, but 5 then 6 fails, as the body's end would be
        // ambiguous.
        if (ec != std::errc() || p != value.data() + value.size() || (length && *length != n)) return fail(400);
        length = n;
      }
      if (name == "connection") {
        std::string v = lower(value);
        if (v == "close") r.keep_alive = false;
        if (v == "keep-alive") r.keep_alive = true;
      }
      r.headers.emplace_back(std::move(name), std::string(value));
    }
    body_length_ = length.value_or(0);
    if (body_length_ > max_body_) return fail(413);
    head_length_ = end + 4;
    request_ = std::move(r);
  }
  // With a 40-byte head and a length of 10, 45 buffered bytes need more and 50 are ready. request_
  // is kept meanwhile, so later feeds skip the head.
  if (buffer_.size() < head_length_ + body_length_) return State::need_more;
  request_->body = buffer_.substr(head_length_, body_length_);
  return State::ready;
}

std::string_view status_reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
  }
}

}  // namespace quillory::testhost
