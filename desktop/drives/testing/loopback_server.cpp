/*
 * Runs a small HTTP/1.1 server on blocking sockets, with one thread accepting and one more for
 * each connection. serve() reads a request, gets an answer from answer_for(), and writes it with
 * whatever delay, splitting or damage the answer asks for, then reads the next request on the same
 * connection. A matching script is used up before the handler is asked. The mutex guards the
 * scripts, the log and the lists of sockets and threads; the stop flag ends the waits, so the
 * destructor can join the threads.
 */
#include "desktop/drives/testing/loopback_server.h"

#include <asio/buffer.hpp>
#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <cctype>
#include <istream>
#include <sstream>

namespace quillory::desktop::testing {

namespace {

using asio::ip::tcp;

std::string lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Lines are cut at the newline alone, so a header value still ends in a carriage return, which
// goes here with the blanks.
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An escape without two hex digits is kept as it stands, so "100%" is unchanged. "a+b%20c" becomes
// "a b c" with plus_is_blank and "a+b c" without.
std::string decode(std::string_view text, bool plus_is_blank) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else if (plus_is_blank && text[i] == '+') {
      out.push_back(' ');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

const char* reason(std::uint16_t status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 302: return "Found";
    case 308: return "Resume Incomplete";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 429: return "Too Many Requests";
    default: return "Status";
  }
}

}  // namespace

std::string form_decode(std::string_view text) { return decode(text, true); }
std::string percent_decode(std::string_view text) { return decode(text, false); }

// serve() stores names in lower case, so the lookup lowers its name too. A missing header and an
// empty one both give an empty string.
std::string FakeRequest::header(std::string_view name) const {
  auto it = headers.find(lower(std::string(name)));
  return it == headers.end() ? std::string() : it->second;
}

// Keys are decoded before the comparison, so "%24top=5" matches "$top". A key without "=" counts
// as present, which param() can't tell from an empty value.
bool FakeRequest::has_param(std::string_view name) const {
  std::string_view q = query;
  while (!q.empty()) {
    auto amp = q.find('&');
    auto pair = q.substr(0, amp);
    auto eq = pair.find('=');
    if (form_decode(pair.substr(0, eq)) == name) return true;
    if (amp == std::string_view::npos) break;
    q.remove_prefix(amp + 1);
  }
  return false;
}

std::string FakeRequest::param(std::string_view name) const {
  std::string_view q = query;
  while (!q.empty()) {
    auto amp = q.find('&');
    auto pair = q.substr(0, amp);
    auto eq = pair.find('=');
    if (form_decode(pair.substr(0, eq)) == name) {
      return eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    q.remove_prefix(amp + 1);
  }
  return {};
}

FakeAnswer FakeAnswer::json(std::uint16_t status, std::string body) {
  return bytes(status, std::move(body)).with("Content-Type", "application/json");
}

// Port 0 lets the system choose a free port, which the other constructor reads back from the
// acceptor.
LoopbackServer::LoopbackServer(Handler handler)
    : LoopbackServer(std::move(handler), tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {}

LoopbackServer::LoopbackServer(Handler handler, const tcp::endpoint& at)
    : handler_(std::move(handler)), acceptor_(io_, at) {
  address_ = acceptor_.local_endpoint().address();
  port_ = acceptor_.local_endpoint().port();
  accepting_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  // Set before the wake-up connection, so the accept loop sees it as soon as accept() returns.
  stopping_ = true;
  {
    // Wakes the blocking accept.
    asio::io_context wake;
    tcp::socket s(wake);
    asio::error_code ec;
    s.connect(tcp::endpoint(address_, port_), ec);
  }
  // Once the accept loop has ended, no connection can be added to the lists read below.
  accepting_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    for (auto& weak : sockets_) {
      if (auto s = weak.lock()) {
        asio::error_code ec;
        // Makes a read blocked on this socket return, so its thread can finish.
        s->shutdown(tcp::socket::shutdown_both, ec);
      }
    }
    // The threads are joined outside the lock, because answer_for() needs the same mutex and a
    // join under it could wait forever.
    threads.swap(connections_);
  }
  for (auto& t : threads) t.join();
}

std::string LoopbackServer::base() const {
  const std::string host = address_.is_v6() ? "[" + address_.to_string() + "]" : address_.to_string();
  return "http://" + host + ":" + std::to_string(port_);
}

void LoopbackServer::script(std::string match, FakeAnswer answer) {
  std::lock_guard lock(mutex_);
  scripts_.emplace_back(std::move(match), std::move(answer));
}

std::size_t LoopbackServer::scripts_left() const {
  std::lock_guard lock(mutex_);
  return scripts_.size();
}

void LoopbackServer::clear_scripts() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
}

std::vector<FakeRequest> LoopbackServer::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

// Matches a part of "METHOD target", query included, so "GET /v1.0/me" also counts requests for
// longer paths that begin so.
std::size_t LoopbackServer::count(std::string_view match) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::ranges::count_if(log_, [&](const FakeRequest& r) {
    return (r.method + " " + r.target).find(match) != std::string::npos;
  }));
}

void LoopbackServer::clear_log() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

void LoopbackServer::accept_loop() {
  for (;;) {
    auto socket = std::make_shared<tcp::socket>(io_);
    asio::error_code ec;
    acceptor_.accept(*socket, ec);
    if (stopping_) return;
    if (ec) continue;
    std::lock_guard lock(mutex_);
    sockets_.push_back(socket);
    connections_.emplace_back([this, socket] { serve(socket); });
  }
}

FakeAnswer LoopbackServer::answer_for(const FakeRequest& request) {
  const std::string line = request.method + " " + request.target;
  {
    std::lock_guard lock(mutex_);
    log_.push_back(request);
    // The first match in the order added wins and is removed, so scripting one text twice answers
    // two requests. The request is logged either way.
    auto it = std::ranges::find_if(scripts_, [&](const auto& s) { return line.find(s.first) != std::string::npos; });
    if (it != scripts_.end()) {
      FakeAnswer answer = std::move(it->second);
      scripts_.erase(it);
      return answer;
    }
  }
  // Called without the lock, so a slow handler doesn't hold up other connections.
  return handler_(request);
}

void LoopbackServer::serve(std::shared_ptr<tcp::socket> socket) {
  // Outlives the loop because read_until() may read past the blank line; those extra bytes belong
  // to the body or to the next request.
  asio::streambuf buffer;
  for (;;) {
    asio::error_code ec;
    asio::read_until(*socket, buffer, "\r\n\r\n", ec);
    if (ec) return;
    FakeRequest request;
    std::istream in(&buffer);
    std::string first;
    std::getline(in, first);
    {
      std::istringstream parts(first);
      std::string version;
      parts >> request.method >> request.target >> version;
    }
    auto q = request.target.find('?');
    request.path = request.target.substr(0, q);
    request.query = q == std::string::npos ? std::string() : request.target.substr(q + 1);
    std::string header_line;
    while (std::getline(in, header_line) && header_line != "\r" && !header_line.empty()) {
      auto colon = header_line.find(':');
      if (colon == std::string::npos) continue;
      request.headers[lower(header_line.substr(0, colon))] = trim(header_line.substr(colon + 1));
    }
    // A client that sends this header may hold its body back until it gets the interim answer.
    if (request.header("expect") == "100-continue") {
      asio::write(*socket, asio::buffer(std::string("HTTP/1.1 100 Continue\r\n\r\n")), ec);
    }
    const std::size_t length = request.headers.contains("content-length")
                                   ? static_cast<std::size_t>(std::stoull(request.header("content-length")))
                                   : 0;
    // Reads only what is still missing: with a length of 100 and 30 bytes buffered, 70 more.
    if (buffer.size() < length) asio::read(*socket, buffer, asio::transfer_exactly(length - buffer.size()), ec);
    if (ec) return;
    request.body.resize(length);
    in.read(request.body.data(), static_cast<std::streamsize>(length));

    FakeAnswer answer = answer_for(request);
    const auto until = std::chrono::steady_clock::now() + answer.stall + latency_.load();
    // Waits in 5 ms steps so that a long stall doesn't hold up the destructor.
    while (std::chrono::steady_clock::now() < until && !stopping_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The request has been logged and handled by now; only its answer is withheld.
    if (answer.damage == FakeAnswer::Damage::no_answer) {
      socket->shutdown(tcp::socket::shutdown_both, ec);
      return;
    }
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason(answer.status) + "\r\n";
    bool has_length = false;
    for (const auto& [name, value] : answer.headers) {
      head += name + ": " + value + "\r\n";
      if (lower(name) == "content-length") has_length = true;
    }
    const bool truncated = answer.damage == FakeAnswer::Damage::truncated;
    // A truncated answer promises 100 bytes more than it sends, so a 50-byte body claims 150, and
    // the connection is closed below to end the client's wait.
    if (!has_length) head += "Content-Length: " + std::to_string(answer.body.size() + (truncated ? 100 : 0)) + "\r\n";
    head += "\r\n";
    if (answer.piece == 0 && answer.damage != FakeAnswer::Damage::stalls) {
      asio::write(*socket, std::array{asio::buffer(head), asio::buffer(answer.body)}, ec);
    } else {
      asio::write(*socket, asio::buffer(head), ec);
      // A piece size of 0 gets here only for a stalling answer, which then sends its body in one
      // go. Otherwise 10 bytes in pieces of 4 go out as 4, 4 and 2.
      const std::size_t piece = answer.piece == 0 ? answer.body.size() : answer.piece;
      for (std::size_t at = 0; !ec && at < answer.body.size() && !stopping_; at += piece) {
        asio::write(*socket, asio::buffer(answer.body.data() + at, std::min(piece, answer.body.size() - at)), ec);
        // Hangs after the first piece, with the connection open, until the server stops.
        if (answer.damage == FakeAnswer::Damage::stalls) {
          while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          return;
        }
        std::this_thread::sleep_for(answer.piece_gap);
      }
    }
    if (ec || truncated || lower(request.header("connection")) == "close") {
      socket->shutdown(tcp::socket::shutdown_both, ec);
      return;
    }
  }
}

}  // namespace quillory::desktop::testing
