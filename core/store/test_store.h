// Test support: a store opened in a fresh temporary data folder, removed again
// with everything in it when the TestStore goes.
//
//   auto ts = TestStore::open();
//   ASSERT_TRUE(ts) << ts.error().display();
//   const Store& store = ts->store();
//
// Header-only so that any module's tests can use it without linking anything
// beyond the store itself.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "core/errors/errors.h"
#include "core/store/store.h"
#include "core/store/store_open.h"

namespace quillory {

// A fresh directory under the system's temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillory-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TempDir& operator=(TempDir&&) = delete;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    if (!path_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
    }
  }

  // Empty when the directory could not be made.
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class TestStore {
 public:
  // Opens a store whose database is <temp>/data/quillory.db.
  [[nodiscard]] static Result<TestStore> open() {
    TempDir dir;
    if (dir.path().empty()) {
      return fail(CoreError::io(IoError::of_kind(IoError::Kind::other, "could not make a temporary folder")));
    }
    QUILLORY_TRY_ASSIGN(auto store, store_open(dir.path() / "data" / "quillory.db"));
    return TestStore(std::move(dir), std::move(store));
  }

  [[nodiscard]] const Store& store() const { return *store_; }
  [[nodiscard]] Store& store() { return *store_; }
  [[nodiscard]] const std::filesystem::path& data_dir() const { return store_->data_dir(); }
  [[nodiscard]] std::filesystem::path database_path() const { return store_->database_path(); }
  // The temporary folder around the data folder.
  [[nodiscard]] const std::filesystem::path& root() const { return dir_.path(); }

  // Closes the store's connection (the folder stays until the TestStore goes).
  void close() { store_.reset(); }

 private:
  TestStore(TempDir dir, Store store) : dir_(std::move(dir)), store_(std::move(store)) {}

  TempDir dir_;                 // declared first: removed after the store has closed
  std::optional<Store> store_;
};

}  // namespace quillory
