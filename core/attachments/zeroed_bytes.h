// A fixed-size byte buffer that starts all zero.
//
// The bytes come from calloc, so a large buffer is mapped from the kernel's
// zero pages instead of being filled byte by byte: a decoder that writes
// every pixel anyway pays for each page once, when it writes it. Moves only;
// one owner, no thread rules beyond those of plain memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <utility>

namespace quillory {

class ZeroedBytes {
 public:
  ZeroedBytes() = default;
  // Throws std::bad_alloc when the memory is not there, as a vector would.
  explicit ZeroedBytes(std::size_t size) : bytes_(allocate(size)), size_(size) {}
  ZeroedBytes(ZeroedBytes&& other) noexcept : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}
  ZeroedBytes& operator=(ZeroedBytes&& other) noexcept {
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  [[nodiscard]] std::uint8_t* data() { return bytes_.get(); }
  [[nodiscard]] const std::uint8_t* data() const { return bytes_.get(); }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
  [[nodiscard]] std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  [[nodiscard]] std::uint8_t* begin() { return data(); }
  [[nodiscard]] std::uint8_t* end() { return data() + size_; }
  [[nodiscard]] const std::uint8_t* begin() const { return data(); }
  [[nodiscard]] const std::uint8_t* end() const { return data() + size_; }
  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {data(), size_}; }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };

  static std::uint8_t* allocate(std::size_t size) {
    if (size == 0) return nullptr;
    void* p = std::calloc(size, 1);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<std::uint8_t*>(p);
  }

  std::unique_ptr<std::uint8_t[], Free> bytes_;
  std::size_t size_ = 0;
};

}  // namespace quillory
