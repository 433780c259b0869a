// Preparing a body for storage: the size bound, the sanitiser and everything
// derived from the sanitised tree (plain text, word count, body hash, the
// pictures it refers to and, on request, the Claude-visible text).
//
// The picture check decides, for each picture a body refers to, whether the
// reference stays: a stored picture stays, one that sync announced stays and
// is noted as expected, any other is dropped. A database failure while asking
// drops the picture and is held; the preparation then answers that error.
//
// All of it runs on the caller's connection inside the caller's transaction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/body/body_parts.h"
#include "core/claude/claude_text.h"
#include "core/body/sanitize.h"
#include "core/hints/hints.h"
#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// A body as the store writes it. When `secret` is set (the text came out of
// the Vault), every text it holds is zeroed before its memory is released.
struct PreparedBody {
  std::string html;
  std::string plain_text;
  std::uint64_t word_count = 0;
  std::string body_hash;  // SHA-256 of plain_text, 64 lower-case hex digits
  std::vector<std::string> attachment_refs;
  std::vector<Span> pre_spans;   // plain-text ranges of code blocks (for detection)
  std::vector<Span> code_spans;  // plain-text ranges of inline code
  std::optional<ClaudeText> claude;  // only when it was asked for
  bool secret = false;

  PreparedBody() = default;
  PreparedBody(const PreparedBody&) = default;
  PreparedBody& operator=(const PreparedBody&) = default;
  PreparedBody(PreparedBody&& other) noexcept;
  PreparedBody& operator=(PreparedBody&& other) noexcept;
  ~PreparedBody();

  // Zeroes and empties every text.
  void wipe() noexcept;
};

// The largest body, in bytes, before and after sanitising.
inline constexpr std::size_t kStoredBodyMaxBytes = 1'048'576;

// The picture rule of one preparation. Used by one preparation at a time.
class BodyPictureCheck {
 public:
  explicit BodyPictureCheck(Connection& conn) : conn_(&conn) {}
  BodyPictureCheck(const BodyPictureCheck&) = delete;
  BodyPictureCheck& operator=(const BodyPictureCheck&) = delete;

  // True keeps the reference.
  [[nodiscard]] bool keep(std::string_view hash);
  // The rule for the sanitiser; it refers to this check, which must outlive it.
  [[nodiscard]] KeepPicture rule();

  // The last database failure met, if any.
  [[nodiscard]] const std::optional<CoreError>& error() const { return error_; }
  // The hashes kept because sync announced them.
  [[nodiscard]] const std::set<std::string, std::less<>>& expected() const { return expected_; }
  // Whether any reference was dropped.
  [[nodiscard]] bool dropped_any() const { return dropped_any_; }

 private:
  Connection* conn_;
  std::optional<CoreError> error_;
  bool dropped_any_ = false;
  std::set<std::string, std::less<>> expected_;
};

struct BodyPrepareOptions {
  bool claude_text = true;  // derive the Claude-visible text too
  bool secret = false;      // the html is decrypted Vault text
};

// `body_too_large` for input over kStoredBodyMaxBytes (before any parsing) or
// a sanitised html over it; a held picture-check failure as `busy` or `db`.
[[nodiscard]] Result<PreparedBody> body_prepare(Connection& conn, std::string_view html,
                                                BodyPrepareOptions options = {});

// The body of plain text as body_html_from_plain_text makes it, with its
// Claude-visible text. Such a body refers to no picture, so it needs no store
// and may be prepared on any thread. `body_too_large` as body_prepare.
[[nodiscard]] Result<PreparedBody> body_prepare_plain_text(std::string_view text);

// The derived columns of one sanitising run, moved into a body (the Claude
// text and the secret flag are the caller's to set).
[[nodiscard]] PreparedBody prepared_body_from_parts(BodyParts& parts);

// Whether `html` prepares to exactly `stored_html`. A body that does not
// prepare counts as changed.
[[nodiscard]] bool note_body_unchanged(Connection& conn, std::string_view html, std::string_view stored_html);

}  // namespace quillory
