// Test support for the rich export: picture bytes that pass the type test, a
// valid palette, and a ZIP archive read back through the unzip tool.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::rich_test {

inline std::vector<std::uint8_t> png_bytes(std::string_view tail) {
  std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// 128 entries: "#0000" and the index in two hex digits, so every entry differs.
inline std::vector<std::string> palette() {
  std::vector<std::string> p;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 128; ++i) p.push_back(std::string("#0000") + kHex[i / 16] + kHex[i % 16]);
  return p;
}

// The standard output of a shell command.
inline std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

// Writes the archive to a temporary file for the unzip tool to read.
class ZipFile {
 public:
  explicit ZipFile(std::span<const std::uint8_t> bytes) {
    path_ = std::filesystem::temp_directory_path() / ("quillory-rich-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(++counter()) + ".zip");
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  }
  ~ZipFile() { std::filesystem::remove(path_); }
  ZipFile(const ZipFile&) = delete;
  ZipFile& operator=(const ZipFile&) = delete;

  // Entry names, one per line, in archive order.
  [[nodiscard]] std::string names() const { return run("unzip -Z1 '" + path_.string() + "'"); }
  [[nodiscard]] std::string entry(const std::string& name) const {
    return run("unzip -p '" + path_.string() + "' '" + name + "'");
  }
  // unzip's integrity test ("No errors detected" on success).
  [[nodiscard]] std::string test() const { return run("unzip -t '" + path_.string() + "' 2>&1"); }
  // Entry names as Python's zipfile decodes them (CP437 unless the entry says
  // UTF-8), one per line.
  [[nodiscard]] std::string python_names() const {
    return run("python3 -c 'import sys, zipfile; print(\"\\n\".join(zipfile.ZipFile(sys.argv[1]).namelist()))' '" +
               path_.string() + "'");
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path path_;
};

}  // namespace quillory::rich_test
