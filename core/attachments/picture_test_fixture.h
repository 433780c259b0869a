// Test support for the picture store: a store in a temporary data folder, with
// helpers that make notes, bodies and links by plain SQL and age rows and
// files, so each test can set up exactly the state it is about.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/attachments/attachment_files.h"
#include "core/attachments/attachment_transactions.h"
#include "core/store/query.h"
#include "core/store/test_store.h"
#include "core/time/time.h"

namespace quillory::testing {

namespace fs = std::filesystem;

// Bytes that pass the type test (the store never decodes what it keeps).
inline std::vector<std::uint8_t> fake_png(std::string_view tail) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> b(sizeof kSignature + tail.size());
  std::copy(std::begin(kSignature), std::end(kSignature), b.begin());
  std::copy(tail.begin(), tail.end(), b.begin() + sizeof kSignature);
  return b;
}

inline std::vector<std::uint8_t> read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_all(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Sets a file's last-modified time `age` before now.
inline void age_file(const fs::path& p, std::chrono::seconds age) {
  fs::last_write_time(p, fs::file_time_type::clock::now() - age);
}

inline constexpr std::chrono::seconds kDay{86'400};

class PictureStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ts = TestStore::open();
    ASSERT_TRUE(ts) << ts.error().display();
    ts_.emplace(std::move(*ts));
    exec("INSERT INTO stacks (id, name, created_at, modified_at) VALUES ('S', 'Inbox', ?1, ?1)",
         {time_format_stamp(time_now_ms())});
  }

  const Store& store() { return ts_->store(); }
  fs::path dir() { return attachments_dir_of(ts_->data_dir()); }
  fs::path file_of(const std::string& hash) { return *attachment_file_path(dir(), hash); }
  fs::path trash_of(const std::string& name) { return dir() / ".trash" / name; }

  void exec(const std::string& sql, std::initializer_list<SqlValue> params = {}) {
    std::vector<SqlValue> ps(params);
    auto r = store_read(store(), [&](Connection& c) { return core_result(execute(c, sql, Params(ps))); });
    ASSERT_TRUE(r) << sql << ": " << r.error().display();
  }

  std::int64_t count(const std::string& sql, std::initializer_list<SqlValue> params = {}) {
    std::vector<SqlValue> ps(params);
    auto r = store_read(store(), [&](Connection& c) { return core_result(query_row(c, sql, Params(ps), rows::i64_0)); });
    EXPECT_TRUE(r) << sql;
    return r ? *r : -1;
  }

  Attachment add(std::string_view tail) {
    auto a = attachment_add_accessor(store(), fake_png(tail));
    EXPECT_TRUE(a) << a.error().display();
    return a ? *a : Attachment{};
  }

  // A note; with `refs` (a JSON text) it gets a body listing those hashes,
  // without it none, as a sealed note has.
  void note(const std::string& id, std::optional<std::string> refs) {
    const std::string now = time_format_stamp(time_now_ms());
    exec("INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES (?1, 'S', ?2, ?2, ?2)",
         {id, now});
    if (refs) {
      exec("INSERT INTO bodies (note_id, html, plain_text, body_hash, attachment_refs) VALUES (?1, '', '', '', ?2)",
           {id, *refs});
    }
  }
  void link(const std::string& note_id, const std::string& hash) {
    exec("INSERT INTO note_attachments (note_id, hash) VALUES (?1, ?2)", {note_id, hash});
  }
  void flag_sealed(const std::string& hash) {
    exec("UPDATE attachments SET in_sealed_note = 1 WHERE hash = ?1", {hash});
  }
  void age_row(const std::string& hash, std::chrono::seconds age) {
    exec("UPDATE attachments SET created_at = ?1 WHERE hash = ?2", {time_format_stamp(time_now_ms() - age), hash});
  }
  bool row_exists(const std::string& hash) {
    return count("SELECT count(*) FROM attachments WHERE hash = ?1", {hash}) == 1;
  }

  std::optional<TestStore> ts_;
};

}  // namespace quillory::testing
