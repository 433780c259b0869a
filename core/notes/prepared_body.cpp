/*
 * Turns html into the body row the store writes: it checks the size, runs the sanitiser and moves
 * the derived columns into a PreparedBody. body_prepare lends the sanitiser a rule bound to a
 * BodyPictureCheck, which gathers its findings while the run lasts. Both public preparations meet
 * in prepare_with, which looks at the held failure only after that run. A body flagged secret
 * zeroes its texts when it is destroyed, moved from or assigned over.
 */
#include "core/notes/prepared_body.h"

#include <utility>

#include "core/body/body_parts.h"
#include "core/body/plain_text.h"
#include "core/crypto/secret_bytes.h"
#include "core/store/notes/body_rows.h"

namespace quillory {

// The flag and the word count are copied, not reset, so a secret source stays flagged and is wiped
// once more by its own destructor.
PreparedBody::PreparedBody(PreparedBody&& other) noexcept
    : html(std::move(other.html)),
      plain_text(std::move(other.plain_text)),
      word_count(other.word_count),
      body_hash(std::move(other.body_hash)),
      attachment_refs(std::move(other.attachment_refs)),
      pre_spans(std::move(other.pre_spans)),
      code_spans(std::move(other.code_spans)),
      claude(std::move(other.claude)),
      secret(other.secret) {
  // Short texts live inside the string object, so a move leaves a copy behind.
  if (other.secret) other.wipe();
}

PreparedBody& PreparedBody::operator=(PreparedBody&& other) noexcept {
  // Without this exit a secret body assigned to itself would wipe its text before moving from it.
  if (this == &other) return *this;
  // The old text goes under the old flag. Once the moves below have run, a wipe would hit the new
  // text instead.
  if (secret) wipe();
  html = std::move(other.html);
  plain_text = std::move(other.plain_text);
  word_count = other.word_count;
  body_hash = std::move(other.body_hash);
  attachment_refs = std::move(other.attachment_refs);
  pre_spans = std::move(other.pre_spans);
  code_spans = std::move(other.code_spans);
  claude = std::move(other.claude);
  secret = other.secret;
  if (other.secret) other.wipe();
  return *this;
}

PreparedBody::~PreparedBody() {
  if (secret) wipe();
}

// Leaves `secret` as it is, so a wiped body can take new text and still be zeroed at its end.
void PreparedBody::wipe() noexcept {
  secret_wipe(html);
  secret_wipe(plain_text);
  secret_wipe(body_hash);
  // Each string is zeroed before clear(), which would release the memory with the text still in
  // it.
  for (auto& ref : attachment_refs) secret_wipe(ref);
  attachment_refs.clear();
  if (claude) secret_wipe(claude->text);
  claude.reset();
  pre_spans.clear();
  code_spans.clear();
  word_count = 0;
}

// Only `unknown` and a failed query drop the reference. A false answer always sets dropped_any_ as
// well.
bool BodyPictureCheck::keep(std::string_view hash) {
  auto status = body_picture_status(*conn_, hash);
  if (!status) {
    // Dropped for now; the preparation reports the failure once it is done.
    error_ = core_error_from_sqlite(std::move(status.error()));
    dropped_any_ = true;
    return false;
  }
  // The set notes a hash once, however often the body repeats the picture.
  if (*status == BodyPictureStatus::expected) expected_.emplace(hash);
  const bool keep = *status != BodyPictureStatus::unknown;
  if (!keep) dropped_any_ = true;
  return keep;
}

KeepPicture BodyPictureCheck::rule() {
  return [this](std::string_view hash) { return keep(hash); };
}

// Leaves the texts in `parts` moved from. A caller with secret text still has to wipe them, as
// prepare_with does.
PreparedBody prepared_body_from_parts(BodyParts& parts) {
  PreparedBody body;
  body.html = std::move(parts.html);
  body.plain_text = std::move(parts.plain_text);
  body.word_count = parts.word_count;
  body.body_hash = std::move(parts.body_hash);
  body.attachment_refs = std::move(parts.attachment_refs);
  body.pre_spans = std::move(parts.pre_spans);
  body.code_spans = std::move(parts.code_spans);
  return body;
}

namespace {

// `held`: a failure the picture rule met while the parts were made.
Result<PreparedBody> prepare_with(std::string_view html, const KeepPicture& keep, const std::optional<CoreError>* held,
                                  BodyPrepareOptions options) {
  // The limit itself passes: 1'048'576 bytes are accepted, one more is refused.
  if (html.size() > kStoredBodyMaxBytes) return fail(CoreError(ErrorCode::body_too_large));
  ClaudeTextCompute claude_text;
  if (options.claude_text) claude_text = claude_text_compute_text;
  BodyParts parts = body_parts_from_html(html, keep, claude_text);

  PreparedBody body = prepared_body_from_parts(parts);
  // Set before the early returns below, so a body given up there is zeroed by its destructor too.
  body.secret = options.secret;
  if (parts.claude) body.claude = ClaudeText{std::move(*parts.claude), kClaudeMaskVersion};
  if (options.secret) {
    // Moving short texts copies them, so the parts may still hold a copy.
    secret_wipe(parts.html);
    secret_wipe(parts.plain_text);
    if (parts.claude) secret_wipe(*parts.claude);
  }

  // The rule fills this in while body_parts_from_html runs, so it can only be read now. It comes
  // before the size check: a body missing pictures because of a failure answers that failure.
  if (held != nullptr && *held) return fail(**held);
  if (body.html.size() > kStoredBodyMaxBytes) return fail(CoreError(ErrorCode::body_too_large));
  return body;
}

}  // namespace

// The check has to live until prepare_with returns, since both the rule and the error pointer lead
// into it. The pointer is taken before the run but sees what is recorded later.
Result<PreparedBody> body_prepare(Connection& conn, std::string_view html, BodyPrepareOptions options) {
  BodyPictureCheck check(conn);
  return prepare_with(html, check.rule(), &check.error(), options);
}

// The size bound meets the html made from the text, not the text itself.
Result<PreparedBody> body_prepare_plain_text(std::string_view text) {
  // Escaped text makes no picture element, so the rule is never asked.
  return prepare_with(body_html_from_plain_text(text), [](std::string_view) { return false; }, nullptr, {});
}

// Compares only the html, so the Claude text is not derived. A picture that would be dropped today
// makes the html differ and counts as a change.
bool note_body_unchanged(Connection& conn, std::string_view html, std::string_view stored_html) {
  auto prepared = body_prepare(conn, html, {.claude_text = false});
  return prepared && prepared->html == stored_html;
}

}  // namespace quillory
