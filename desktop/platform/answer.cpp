#include "desktop/platform/answer.h"

#include "core/crypto/secret_bytes.h"

namespace quillory::platform {

namespace {

// Wipes the whole buffer (capacity), so bytes a move left behind in a short
// string's inline buffer go too.
void wipe_if(bool secret, std::string& text) noexcept {
  if (secret) secret_wipe(text);
}

// Moves `from` into `to`, then zeroes what the move left behind in `from`.
void take_text(std::string& to, std::string& from, bool secret) noexcept {
  to = std::move(from);
  wipe_if(secret, from);
}

}  // namespace

Answer& Answer::operator=(const Answer& other) {
  if (this != &other) {
    wipe();
    kind = other.kind;
    text = other.text;
    secret = other.secret;
  }
  return *this;
}

Answer::Answer(Answer&& other) noexcept : kind(other.kind), text(std::move(other.text)), secret(other.secret) {
  wipe_if(secret, other.text);
}

Answer& Answer::operator=(Answer&& other) noexcept {
  if (this != &other) {
    wipe();
    kind = other.kind;
    secret = other.secret;
    take_text(text, other.text, secret);
  }
  return *this;
}

Answer::~Answer() { wipe(); }

void Answer::wipe() noexcept { wipe_if(secret, text); }

AnswerBuffer::AnswerBuffer(AnswerBuffer&& other) noexcept : text_(std::move(other.text_)), secret_(other.secret_) {
  wipe_if(secret_, other.text_);
}

AnswerBuffer& AnswerBuffer::operator=(AnswerBuffer&& other) noexcept {
  if (this != &other) {
    wipe();
    secret_ = other.secret_;
    take_text(text_, other.text_, secret_);
  }
  return *this;
}

AnswerBuffer::~AnswerBuffer() { wipe(); }

void AnswerBuffer::wipe() noexcept { wipe_if(secret_, text_); }

}  // namespace quillory::platform
