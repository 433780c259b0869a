// Answer: how the program answers one call from a page, and AnswerBuffer, a
// text a shell builds from an answer to send it (an envelope, a response).
//
// An answer is the command's value, its CommandError object, a plain-text
// rejection (refused by the allow list, unknown command, unreadable
// argument), or raw bytes (a picture) that the page receives as an
// ArrayBuffer; `text` is JSON for value and error, the bare text for
// rejection, and the bytes themselves, unencoded, for bytes.
//
// An answer marked `secret` (revealed Vault text) zeroes its text's whole
// buffer whenever it lets go of it: when destroyed, assigned over, and on the
// moved-from side of a move, so no copy of the secret outlives the answer the
// shell sends. A copy of a secret answer is secret too. A shell that builds
// its own text from a secret answer keeps it in an AnswerBuffer marked the
// same way.
//
// Threads: a value type; one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace quillory::platform {

struct Answer {
  enum class Kind : std::uint8_t { value, error, rejection, bytes };
  Kind kind = Kind::value;
  std::string text;
  bool secret = false;

  Answer() = default;
  Answer(Kind k, std::string t, bool is_secret = false) noexcept
      : kind(k), text(std::move(t)), secret(is_secret) {}
  Answer(const Answer& other) = default;
  Answer& operator=(const Answer& other);
  Answer(Answer&& other) noexcept;
  Answer& operator=(Answer&& other) noexcept;
  ~Answer();

  static Answer of_value(std::string json) { return {Kind::value, std::move(json)}; }
  static Answer of_error(std::string json) { return {Kind::error, std::move(json)}; }
  static Answer of_rejection(std::string text) { return {Kind::rejection, std::move(text)}; }
  static Answer of_bytes(std::string bytes) { return {Kind::bytes, std::move(bytes)}; }
  // A value that carries a secret: zeroed once sent.
  static Answer of_secret_value(std::string json) { return {Kind::value, std::move(json), true}; }

  // Zeroes and empties the text now when the answer is secret.
  void wipe() noexcept;
};

// An owned text zeroed on release when it is secret. Move-only.
class AnswerBuffer {
 public:
  AnswerBuffer(std::string text, bool secret) noexcept : text_(std::move(text)), secret_(secret) {}
  AnswerBuffer(const AnswerBuffer&) = delete;
  AnswerBuffer& operator=(const AnswerBuffer&) = delete;
  AnswerBuffer(AnswerBuffer&& other) noexcept;
  AnswerBuffer& operator=(AnswerBuffer&& other) noexcept;
  ~AnswerBuffer();

  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] bool secret() const { return secret_; }
  void wipe() noexcept;

 private:
  std::string text_;
  bool secret_ = false;
};

}  // namespace quillory::platform
