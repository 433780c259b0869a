/*
 * Answers HTTPS requests on a loopback port with plain OpenSSL calls, correctly or with a chosen
 * defect. The constructor picks the certificate, binds the port and starts an accept thread, which
 * gives each connection a thread that reads requests and answers them in a loop. The files,
 * tricks, folder, log, sockets and connection threads are shared under mutex_, while the stop
 * flag, waits and counters are atomics. Shutting down stops the accept thread first, then wakes
 * and joins the connections.
 */
#include "desktop/themes/testing/shelf_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quillory::desktop::testing {

namespace {

std::string lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Also drops the carriage return that getline leaves at the end of a header line.
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};

// Returns a context the caller must free, or throws. The certificate and key are freed here in
// both cases, since the context holds its own references once it has taken them.
SSL_CTX* server_context(const IssuedCertificate& issued) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  std::unique_ptr<BIO, BioFree> cert_bio(BIO_new_mem_buf(issued.certificate_pem.data(),
                                                         static_cast<int>(issued.certificate_pem.size())));
  std::unique_ptr<BIO, BioFree> key_bio(BIO_new_mem_buf(issued.key_pem.data(), static_cast<int>(issued.key_pem.size())));
  X509* cert = PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr);
  const bool ok = ctx != nullptr && cert != nullptr && key != nullptr && SSL_CTX_use_certificate(ctx, cert) == 1 &&
                  SSL_CTX_use_PrivateKey(ctx, key) == 1;
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!ok) {
    SSL_CTX_free(ctx);
    throw std::runtime_error("the test shelf's certificate could not be used");
  }
  return ctx;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    default: return "Not Found";
  }
}

}  // namespace

struct ShelfServer::Io {
  SSL_CTX* ctx = nullptr;
  ~Io() { SSL_CTX_free(ctx); }
};

ShelfServer::ShelfServer(const TestCa& ca, Identity identity) : io_(std::make_unique<Io>()) {
  // A client that gives up mid-answer must not end the process writing to it.
  ::signal(SIGPIPE, SIG_IGN);
  switch (identity) {
    case Identity::trusted: io_->ctx = server_context(ca.issue({"127.0.0.1", "localhost"})); break;
    // Signed by the same authority, so only the host name check can fail.
    case Identity::wrong_host: io_->ctx = server_context(ca.issue({"shelf.invalid"})); break;
    case Identity::untrusted: {
      // A second authority: the names match, but the chain does not lead to ca.
      const TestCa stranger;
      io_->ctx = server_context(stranger.issue({"127.0.0.1", "localhost"}));
      break;
    }
  }
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // Port 0 from the zeroed address lets the system pick a free one; getsockname reads it back for
  // origin().
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 64) != 0) {
    ::close(listener_);
    throw std::runtime_error("the test shelf could not listen");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last: the loop uses the listener and members declared after accepting_, such as
  // mutex_.
  accepting_ = std::thread([this] { accept_loop(); });
}

// The order matters. Once the accept thread is joined, no connection can be added; the shutdowns
// then wake threads blocked on their sockets. The joins happen outside the lock, because serve()
// takes mutex_ before it ends.
ShelfServer::~ShelfServer() {
  stopping_ = true;
  accepting_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
    threads.swap(connections_);
  }
  for (auto& t : threads) t.join();
  ::close(listener_);
}

std::string ShelfServer::origin() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

void ShelfServer::put(std::string path, std::string body) {
  std::lock_guard lock(mutex_);
  files_[std::move(path)] = std::move(body);
}

void ShelfServer::serve_folder(std::filesystem::path root) {
  std::lock_guard lock(mutex_);
  root_ = std::move(root);
}

void ShelfServer::trick(std::string path, ShelfTrick trick) {
  std::lock_guard lock(mutex_);
  tricks_[std::move(path)] = trick;
}

std::size_t ShelfServer::requests(std::string_view prefix) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::ranges::count_if(log_, [&](const Logged& l) {
    const auto space = l.line.find(' ');
    return std::string_view(l.line).substr(space + 1).starts_with(prefix);
  }));
}

std::vector<ShelfServer::Logged> ShelfServer::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

// A body given to put() wins over the folder. The root is copied under the lock so that the disk
// is read without holding it.
std::optional<std::string> ShelfServer::file(const std::string& path) const {
  std::optional<std::filesystem::path> root;
  {
    std::lock_guard lock(mutex_);
    if (auto it = files_.find(path); it != files_.end()) return it->second;
    root = root_;
  }
  if (!root || path.size() < 2 || path.front() != '/' || path.find("..") != std::string::npos) return std::nullopt;
  std::ifstream in(*root / path.substr(1), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void ShelfServer::accept_loop() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    // The 50 ms limit bounds how long this thread takes to notice stopping_ when no client
    // connects.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Held until both lists are filled, so serve() cannot reach its erase of fd before fd is
    // listed.
    std::lock_guard lock(mutex_);
    sockets_.push_back(fd);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void ShelfServer::serve(int fd) {
  SSL* ssl = SSL_new(io_->ctx);
  SSL_set_fd(ssl, fd);
  // Sleeps in 5 ms slices, so a long pause ends soon after stopping_ is set.
  auto pause = [this](std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (!stopping_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  auto send = [ssl](std::string_view bytes) {
    while (!bytes.empty()) {
      const int n = SSL_write(ssl, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  };
  bool polite_close = false;
  if (SSL_accept(ssl) == 1) {
    std::string buffer;
    for (;;) {
      std::size_t end = std::string::npos;
      while ((end = buffer.find("\r\n\r\n")) == std::string::npos && buffer.size() < 65536) {
        char chunk[4096];
        const int n = SSL_read(ssl, chunk, sizeof chunk);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
      if (end == std::string::npos) break;
      // The + 2 keeps the last header's line end; bytes after the blank line stay in buffer for
      // the next turn.
      std::istringstream head(buffer.substr(0, end + 2));
      buffer.erase(0, end + 4);
      std::string method;
      std::string target;
      std::string line;
      std::getline(head, line);
      std::istringstream(line) >> method >> target;
      Logged logged{method + " " + target, {}};
      while (std::getline(head, line) && line != "\r" && !line.empty()) {
        const auto colon = line.find(':');
        if (colon != std::string::npos) logged.headers[lower(line.substr(0, colon))] = trim(line.substr(colon + 1));
      }
      ShelfTrick trick = ShelfTrick::none;
      {
        std::lock_guard lock(mutex_);
        log_.push_back(logged);
        if (auto it = tricks_.find(target); it != tricks_.end()) trick = it->second;
      }
      const int now = ++open_;
      // Raises most_open_ to now without losing a higher value from another thread: a failed
      // exchange reloads seen, and the loop ends once seen has reached now.
      for (int seen = most_open_.load(); now > seen && !most_open_.compare_exchange_weak(seen, now);) {
      }
      pause(delay_.load());
      const auto body = method == "GET" ? file(target) : std::nullopt;
      int status = body ? 200 : 404;
      // Tricks apply only where there is a body to serve; without one the answer stays 404.
      if (body && trick == ShelfTrick::redirect) status = 302;
      if (body && trick == ShelfTrick::no_content) status = 204;
      const std::string content = status == 200 ? *body : std::string();
      std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
      if (status == 302) reply += "Location: /moved" + target + "\r\n";
      const std::size_t half = content.size() / 2;
      bool keep = true;
      switch (status == 200 ? trick : ShelfTrick::none) {
        // For a 10-byte body, length_high announces 11 and closes after 10, length_low announces 5
        // and still sends 10, and cut_body announces 10 and sends 5.
        case ShelfTrick::length_high: reply += "Content-Length: " + std::to_string(content.size() + 1) + "\r\n"; keep = false; break;
        case ShelfTrick::length_low: reply += "Content-Length: " + std::to_string(half) + "\r\n"; keep = false; break;
        case ShelfTrick::no_length: reply += "Connection: close\r\n"; keep = false; polite_close = true; break;
        case ShelfTrick::cut_body: reply += "Content-Length: " + std::to_string(content.size()) + "\r\n"; keep = false; break;
        default:
          // A 204 carries no Content-Length; 302 and 404 announce 0, so the client knows the
          // answer is over and can reuse the connection.
          if (status != 204) reply += "Content-Length: " + std::to_string(content.size()) + "\r\n";
          break;
      }
      reply += "\r\n";
      bool sent = send(reply);
      if (sent && (trick == ShelfTrick::slow_body || trick == ShelfTrick::cut_body) && status == 200) {
        sent = send(std::string_view(content).substr(0, half));
        pause(pause_.load());
        if (sent && trick == ShelfTrick::slow_body) sent = send(std::string_view(content).substr(half));
      } else if (sent) {
        sent = send(content);
      }
      --open_;
      if (!sent || !keep) break;
    }
  }
  // With no length given, the TLS close message is what tells a finished body from a cut one; the
  // other endings leave it out.
  if (polite_close) SSL_shutdown(ssl);
  SSL_free(ssl);
  {
    // Removed and closed under one lock: otherwise the destructor could shut down a number the
    // system had already given to another socket.
    std::lock_guard lock(mutex_);
    std::erase(sockets_, fd);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }
}

}  // namespace quillory::desktop::testing
