#include "core/crypto/sha256.h"

#include <gtest/gtest.h>

#include <span>

#include <cstdio>
#include <string>

namespace quillory {
namespace {

std::string hex(const std::array<std::uint8_t, 32>& d) {
  std::string out;
  char buf[3];
  for (auto b : d) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

TEST(Sha256Digest, KnownAnswers) {
  EXPECT_EQ(hex(sha256_digest(std::string_view(""))),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(sha256_digest(std::string_view("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Text with a NUL byte in it is hashed whole.
  EXPECT_NE(sha256_digest(std::string_view("a\0b", 3)), sha256_digest(std::string_view("a")));
  // The hex form is the same digest, lower case, from bytes or text alike.
  EXPECT_EQ(sha256_hex(std::string_view("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(sha256_hex(std::span<const std::uint8_t>(abc)), hex(sha256_digest(std::string_view("abc"))));
  EXPECT_EQ(sha256_hex(std::span<const std::uint8_t>()),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace quillory
