// Machine identity from files and values the test gives: the fixed tag form,
// what counts as an unread machine id, and the computer's name.
#include "desktop/sync_worker/machine_identity.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/crypto/sha256.h"
#include "core/store/test_store.h"

namespace quillory::desktop {
namespace {

class MachineIdentityTest : public ::testing::Test {
 protected:
  std::filesystem::path file(const std::string& name, const std::string& text) {
    auto path = dir_.path() / name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed back. Tests that need several files at once give each its own
    // name, since a repeated name would overwrite the earlier text.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  MachineIdentitySources sources(std::vector<std::filesystem::path> files, std::uint32_t uid = 1000,
                                 std::optional<std::string> host = "desk") {
    // The host name is captured by copy, because the callback is called after this function's
    // parameters are gone.
    return MachineIdentitySources{std::move(files), uid, [host] { return host; }, "com.tallowmere.quillory"};
  }
  TempDir dir_;
};

constexpr const char* kId = "0123456789abcdef0123456789abcdef";

TEST_F(MachineIdentityTest, TheTagHasItsFixedForm) {
  // This file ends in a newline and the next one does not, so the equal tags below also show that
  // trimming happens before the digits are used.
  auto identity = machine_identity_read(sources({file("machine-id", std::string(kId) + "\n")}, 1000));
  ASSERT_TRUE(identity.tag);
  EXPECT_EQ(identity.tag->size(), 64u);
  EXPECT_EQ(identity.tag->find_first_not_of("0123456789abcdef"), std::string::npos);
  // Tags separate users and installations and stay put between reads.
  EXPECT_EQ(machine_identity_read(sources({file("same", kId)}, 1000)).tag, identity.tag);
  // Only the uid differs here, and in the next check only the id's first digit, so each input is
  // shown to matter by itself.
  EXPECT_NE(machine_identity_read(sources({file("user", kId)}, 1001)).tag, identity.tag);
  EXPECT_NE(machine_identity_read(sources({file("other", "f123456789abcdef0123456789abcdef")}, 1000)).tag,
            identity.tag);
  // Upper-case digits are the same id.
  EXPECT_EQ(machine_identity_read(sources({file("upper", "0123456789ABCDEF0123456789ABCDEF")}, 1000)).tag,
            identity.tag);
}

TEST_F(MachineIdentityTest, TheTagIsTheDigestOfTheAppIdTheZeroByteAndTheUid) {
  // Four different bytes in the uid make a wrong byte order change the digest.
  auto identity = machine_identity_read(sources({file("machine-id", kId)}, 0x01020304));
  ASSERT_TRUE(identity.tag);
  // HMAC-SHA-256 keyed with the id's 16 bytes over the identifier, computed
  // apart with the openssl command line tool.
  const std::string known_hmac = "10c12b385d7303d1f86114041e722996ce9e55408f7fe372cef1f06750411993";
  std::string input = known_hmac;
  input.push_back('\0');
  // The uid 0x01020304 goes in lowest byte first: 04 03 02 01.
  input += std::string("\x04\x03\x02\x01", 4);
  EXPECT_EQ(*identity.tag, sha256_hex(input));
}

TEST_F(MachineIdentityTest, AMachineIdThatIsNotThirtyTwoHexDigitsIsUnread) {
  // In turn: empty, only white space, too short at 16 digits, the right length with a "g" at the
  // end, and too long at 34 digits.
  for (const std::string text : {"", "   \n", "0123456789abcdef", "0123456789abcdef0123456789abcdeg",
                                 "0123456789abcdef0123456789abcdef00"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(machine_identity_read(sources({file("bad", text)})).tag);
  }
  EXPECT_FALSE(machine_identity_read(sources({dir_.path() / "missing"})).tag);
}

TEST_F(MachineIdentityTest, TheFallbackFileIsReadWhenTheFirstIsMissingOrBad) {
  auto direct = machine_identity_read(sources({file("good", kId)}));
  EXPECT_EQ(machine_identity_read(sources({dir_.path() / "missing", file("fallback", kId)})).tag, direct.tag);
  // An empty file opens but fails the length check, and the search must go on just as it does
  // after a missing one.
  EXPECT_EQ(machine_identity_read(sources({file("empty", ""), file("fallback2", kId)})).tag, direct.tag);
}

TEST_F(MachineIdentityTest, TheNameIsTrimmedAndAnEmptyOneIsAbsent) {
  // With no files the tag is absent, yet the name still comes through.
  EXPECT_EQ(machine_identity_read(sources({}, 1, std::string("  desk-7 \n"))).computer_name, "desk-7");
  EXPECT_FALSE(machine_identity_read(sources({}, 1, std::string(" \t"))).computer_name);
  EXPECT_FALSE(machine_identity_read(sources({}, 1, std::nullopt)).computer_name);
}

}  // namespace
}  // namespace quillory::desktop
