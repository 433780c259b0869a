// TestCa: a certificate authority made fresh in memory when a test starts,
// so no private key is ever kept in the source tree. It signs server
// certificates for chosen names, and writes its own certificate (never its
// key) to a PEM file that a client is told to trust; the file goes when the
// TestCa does.
//
//   TestCa ca;
//   auto leaf = ca.issue({"127.0.0.1", "localhost"});   // IP or DNS names
//   client.ca_file = ca.pem_path();
//
// Threads: construct and issue from one thread; the results are plain values.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

namespace quillory::desktop::testing {

// A server certificate and its key, both PEM.
struct IssuedCertificate {
  std::string certificate_pem;
  std::string key_pem;
};

class TestCa {
 public:
  TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;
  ~TestCa();

  // A certificate for these names (an IPv4 address or a host name each),
  // valid for a day, signed by this authority.
  [[nodiscard]] IssuedCertificate issue(std::initializer_list<std::string> names) const;

  [[nodiscard]] const std::filesystem::path& pem_path() const { return pem_path_; }
  [[nodiscard]] const std::string& certificate_pem() const { return certificate_pem_; }

 private:
  void* key_ = nullptr;   // EVP_PKEY
  void* cert_ = nullptr;  // X509
  std::string certificate_pem_;
  std::filesystem::path pem_path_;
};

}  // namespace quillory::desktop::testing
