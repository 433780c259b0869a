/*
 * Builds a short-lived P-256 certificate authority with OpenSSL and signs server certificates with
 * it. The constructor makes and self-signs the authority's certificate, then writes its PEM to a
 * temporary file. Each issue() call makes a new key, names the authority as issuer, adds the
 * extensions and signs last. Both paths take their common fields from new_certificate. The
 * authority's key and certificate sit behind void pointers, cast back at each use and freed in the
 * destructor.
 */
#include "desktop/themes/testing/test_ca.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace quillory::desktop::testing {

namespace {

struct CaBioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};

std::string pem_of(X509* cert) {
  std::unique_ptr<BIO, CaBioFree> bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), cert);
  char* data = nullptr;
  // The BIO owns the bytes behind data, so they are copied into the string before bio frees them.
  const long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

std::string pem_of(EVP_PKEY* key) {
  std::unique_ptr<BIO, CaBioFree> bio(BIO_new(BIO_s_mem()));
  // No cipher and no passphrase: the key is written as unencrypted PEM.
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The key identifier extensions are computed from these certificates, so subject and issuer must
  // both be set; the authority passes itself as both.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("a test certificate extension could not be made");
  // X509_add_ext stores its own copy, which is why ext is still freed here; -1 appends.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

X509* new_certificate(EVP_PKEY* key, const char* common_name) {
  X509* cert = X509_new();
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  std::uint64_t serial = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
  // The shift keeps the serial below 2^63.
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert), serial >> 1);
  // Starting a minute ago tolerates a small clock difference.
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  return cert;
}

bool is_ipv4(const std::string& name) {
  in_addr a{};
  return ::inet_pton(AF_INET, name.c_str(), &a) == 1;
}

}  // namespace

TestCa::TestCa() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = new_certificate(key, "Quillory test authority");
  X509_set_issuer_name(cert, X509_get_subject_name(cert));
  add_extension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  // issue() depends on this: "keyid:always" copies the identifier from the authority's
  // certificate.
  add_extension(cert, cert, NID_subject_key_identifier, "hash");
  X509_sign(cert, key, EVP_sha256());
  key_ = key;
  cert_ = cert;
  certificate_pem_ = pem_of(cert);
  std::string pattern = (std::filesystem::temp_directory_path() / "quillory-test-ca-XXXXXX").string();
  // mkstemp replaces the X's in place, so pattern holds the real path afterwards.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("the test authority's file could not be made");
  ::close(fd);
  pem_path_ = pattern;
  std::ofstream(pem_path_, std::ios::binary | std::ios::trunc) << certificate_pem_;
}

TestCa::~TestCa() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove(pem_path_, ec);
  X509_free(static_cast<X509*>(cert_));
  EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

IssuedCertificate TestCa::issue(std::initializer_list<std::string> names) const {
  auto* ca_cert = static_cast<X509*>(cert_);
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = new_certificate(key, names.size() > 0 ? names.begin()->c_str() : "server");
  X509_set_issuer_name(cert, X509_get_subject_name(ca_cert));
  std::string alt;
  for (const std::string& n : names) {
    if (!alt.empty()) alt += ",";
    alt += (is_ipv4(n) ? "IP:" : "DNS:") + n;
  }
  if (!alt.empty()) add_extension(cert, ca_cert, NID_subject_alt_name, alt.c_str());
  add_extension(cert, ca_cert, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(cert, ca_cert, NID_ext_key_usage, "serverAuth");
  add_extension(cert, ca_cert, NID_authority_key_identifier, "keyid:always");
  // The signature covers the issuer and extensions, so nothing may be changed after it.
  X509_sign(cert, static_cast<EVP_PKEY*>(key_), EVP_sha256());
  IssuedCertificate out{pem_of(cert), pem_of(key)};
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

}  // namespace quillory::desktop::testing
