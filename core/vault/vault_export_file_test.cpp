// Export files of opened Vault text, written only under a live session.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "core/store/test_store.h"
#include "core/vault/vault_export_file.h"

namespace quillory {
namespace {

std::shared_ptr<VaultSession> session(Timestamp unlocked_at) {
  return vault_session_new(SecretBytes(kVaultKeySize), std::string(32, 'a'), unlocked_at, 5);
}

std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(VaultWriteNewFile, WritesOnlyNewFilesUnderALiveSession) {
  TempDir dir;
  const auto path = dir.path() / "export.html";
  const std::string bytes = "<p>opened secret</p>";
  auto live = session(time_now_ms());
  ASSERT_TRUE(vault_write_new_file(*live, path, vault_bytes(bytes)));
  EXPECT_EQ(read(path), bytes);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Something already there stays as it was.
  auto again = vault_write_new_file(*live, path, vault_bytes("other"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code(), ErrorCode::io);
  EXPECT_EQ(read(path), bytes);

  // Nor is a symbolic link followed.
  const auto link = dir.path() / "link.html";
  std::filesystem::create_symlink(dir.path() / "target.html", link);
  EXPECT_EQ(vault_write_new_file(*live, link, vault_bytes("x")).error().code(), ErrorCode::io);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "target.html"));

  const auto late = dir.path() / "late.html";
  auto expired = session(time_now_ms() - std::chrono::hours(1));
  EXPECT_EQ(vault_write_new_file(*expired, late, vault_bytes(bytes)).error().code(), ErrorCode::vault_locked);
  vault_session_forget_key(*live);
  EXPECT_EQ(vault_write_new_file(*live, late, vault_bytes(bytes)).error().code(), ErrorCode::vault_locked);
  EXPECT_FALSE(std::filesystem::exists(late));
}

TEST(VaultWriteNewFile, AFailedWriteLeavesNoFile) {
  // A disk that fills up mid-write, played by a file size limit: the write
  // fails and the name it created is removed.
  TempDir dir;
  const auto path = dir.path() / "big.bin";
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 1024;
  ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::vector<std::uint8_t> bytes(4096, 'x');
  auto r = vault_write_new_file(*session(time_now_ms()), path, bytes);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::io);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace quillory
