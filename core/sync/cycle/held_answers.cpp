/*
 * Lists the held sync edits, each with a short title, and carries out the user's answer to one.
 * The list joins every held entry with its note and with the device names found in the stacks'
 * cursors. For an answer, sync_held_answer checks the Vault session, finds the entry inside a
 * write transaction and hands it to answer_apply, which treats conflict copies apart from other
 * entries. Content to be kept is copied into a new note before the other version is applied, as
 * that replaces the local body. The sweep and the scrub run only after the transaction has
 * succeeded.
 */
#include "core/sync/cycle/held_answers.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/attachments/attachment_files.h"
#include "core/attachments/attachment_transactions.h"
#include "core/attachments/picture_write.h"
#include "core/store/change_log/change_log_rows.h"
#include "core/store/notes/note_rows.h"
#include "core/notes/note_create.h"
#include "core/notes/note_tags.h"
#include "core/store/query.h"
#include "core/store/tags/tag_rows.h"
#include "core/sync/cycle/apply_context.h"
#include "core/sync/cycle/note_apply.h"
#include "core/sync/peers/peer.h"
#include "core/sync/sync_held.h"
#include "core/text/unicode.h"
#include "core/vault/labels/vault_label_suggest.h"
#include "core/vault/vault_seal.h"

namespace quillory {

namespace {

// Counted in Unicode characters, not bytes; the ellipsis comes on top.
constexpr std::size_t kTitleMax = 60;
// The least number of characters that must stand before the last space for the cut to fall there.
// Without it, a short word followed by a very long one would leave a stub of a title.
constexpr std::size_t kCutAtSpaceFrom = 31;

// The UTF-8 text split at Unicode white space.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  for (int32_t i = 0; i < static_cast<int32_t>(s.size());) {
    const int32_t at = i;
    UChar32 c = 0;
    // Moves i past one character and gives a negative c for malformed bytes, which then count as
    // part of a word. `at` keeps where the character began, so a word ends just before the space.
    U8_NEXT(s.data(), i, static_cast<int32_t>(s.size()), c);
    const bool space = c >= 0 && u_isUWhiteSpace(c);
    if (space && start != std::string_view::npos) {
      out.push_back(s.substr(start, static_cast<std::size_t>(at) - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = static_cast<std::size_t>(at);
    }
  }
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

// Byte offset after the first `n` characters.
std::size_t chars_prefix(std::string_view s, std::size_t n) {
  // Steps over whole characters, so a cut here does not split a multi-byte one. A text shorter
  // than n gives its full length.
  int32_t i = 0;
  for (std::size_t k = 0; k < n && i < static_cast<int32_t>(s.size()); ++k) U8_FWD_1(s.data(), i, static_cast<int32_t>(s.size()));
  return static_cast<std::size_t>(i);
}

struct NoteFacts {
  std::string stack_id;
  std::optional<PaperColor> color;
  std::optional<std::string> html;
};

// A note without a body row still gives its facts, with html none; only a missing note answers
// not_found.
Result<NoteFacts> note_facts(Connection& c, std::string_view id) {
  return error_if_no_row(
      query_row(c,
                "SELECT stack_id, color, (SELECT html FROM bodies WHERE note_id = notes.id) FROM notes WHERE id = ?1",
                {id},
                [](const Row& r) -> SqlResult<NoteFacts> {
                  QUILLORY_TRY_ASSIGN(auto stack, r.text(0));
                  QUILLORY_TRY_ASSIGN(auto color, r.opt_word<PaperColor>(1, enum_from_name<PaperColor>));
                  QUILLORY_TRY_ASSIGN(auto html, r.opt_text(2));
                  return NoteFacts{std::move(stack), color, std::move(html)};
                }),
      CoreError::not_found());
}

Result<std::string> held_note_seal_label(Connection& c, std::string_view id) {
  struct Facts {
    std::optional<std::string> plain;
    Timestamp created{};
  };
  QUILLORY_TRY_ASSIGN(
      auto facts,
      absent_if_no_row(query_row(
          c, "SELECT b.plain_text, n.created_at FROM notes n JOIN bodies b ON b.note_id = n.id WHERE n.id = ?1", {id},
          [](const Row& r) -> SqlResult<Facts> {
            QUILLORY_TRY_ASSIGN(auto plain, r.opt_text(0));
            QUILLORY_TRY_ASSIGN(auto created, r.stamp(1));
            return Facts{std::move(plain), created};
          })));
  // No body row or no plain text means there is nothing left to seal, which is reported as
  // already_vaulted.
  if (!facts || !facts->plain) return fail(CoreError(ErrorCode::already_vaulted));
  return vault_label_suggest(*facts->plain, facts->created);
}

Result<Note> seal(Connection& c, const VaultSession* session, const SyncApplyContext& ctx, std::string_view id,
                  PictureFileWork& work) {
  if (session == nullptr) return fail(CoreError(ErrorCode::vault_locked));
  // The label is made from the plain text, so it is worked out before the note is sealed.
  QUILLORY_TRY_ASSIGN(auto label, held_note_seal_label(c, id));
  return vault_note_into_vault(c, *session, ctx.device_id, ctx.data_dir, id, label, false, work);
}

Result<std::optional<Note>> answer_apply(Connection& c, const SyncApplyContext& ctx, const VaultSession* session,
                                         const HeldVersion& entry, HeldChoice choice, PictureFileWork& work) {
  const std::string& n = entry.note_id;
  // The stack, colour, html and tags are read up front, since applying the other version further
  // down may replace them.
  QUILLORY_TRY_ASSIGN(auto facts, note_facts(c, n));
  const std::vector<std::string> ids{n};
  QUILLORY_TRY_ASSIGN(auto tags, tags_for_notes(c, ids));
  std::vector<std::string> tag_names;
  if (auto it = tags.find(n); it != tags.end()) {
    for (const auto& t : it->second) tag_names.push_back(t.name);
  }

  // On a copy the entry's version is not looked at. keep_plain only forgets the entry, leaves the
  // note as it is and returns none; seal_here seals the copy in place, without making a new note.
  if (entry.copy) {
    std::optional<Note> result;
    switch (choice) {
      case HeldChoice::keep_plain: break;
      case HeldChoice::seal_here: {
        QUILLORY_TRY_ASSIGN(auto sealed, seal(c, session, ctx, n, work));
        result = std::move(sealed);
        break;
      }
      case HeldChoice::discard:
        QUILLORY_TRY(note_row_delete(c, n));
        QUILLORY_TRY(change_log_forget_note(c, n));
        break;
    }
    QUILLORY_TRY(sync_held_forget(c, n));
    return result;
  }

  // An entry that is not a copy must carry a readable note file; without one there is nothing to
  // apply, whatever the answer.
  const auto* version = std::get_if<NoteFile>(&entry.version);
  if (version == nullptr) return fail(CoreError::internal());
  // Handled before the html check below, because discarding needs no local body.
  if (choice == HeldChoice::discard) {
    QUILLORY_TRY(sync_note_apply_held(c, ctx, facts.stack_id, *version));
    QUILLORY_TRY(sync_held_forget(c, n));
    return std::optional<Note>();
  }
  if (choice == HeldChoice::seal_here && session == nullptr) return fail(CoreError(ErrorCode::vault_locked));
  if (!facts.html) return fail(CoreError(ErrorCode::already_vaulted));
  // The kept content gets a note of its own, so the held id is free to take the other version.
  NewNote fresh;
  fresh.html = *facts.html;
  fresh.color = facts.color;
  QUILLORY_TRY_ASSIGN(auto created,
                      store_note_insert(c, ctx.device_id, facts.stack_id, fresh, tag_resolver_ensure_by_name()));
  Note kept = std::move(created);
  // Tagging and sealing each hand back the note anew, and `kept` is replaced each time so that the
  // caller gets its final state.
  if (!tag_names.empty()) {
    QUILLORY_TRY_ASSIGN(auto tagged, store_note_set_tags(c, ctx.device_id, kept.id, tag_names));
    kept = std::move(tagged);
  }
  if (choice == HeldChoice::seal_here) {
    QUILLORY_TRY_ASSIGN(auto sealed, seal(c, session, ctx, kept.id, work));
    kept = std::move(sealed);
  }
  QUILLORY_TRY(sync_note_apply_held(c, ctx, facts.stack_id, *version));
  QUILLORY_TRY(sync_held_forget(c, n));
  return std::optional<Note>(std::move(kept));
}

}  // namespace

std::string held_note_title(std::string_view plain) {
  std::string_view line;
  while (!plain.empty()) {
    const std::size_t end = plain.find('\n');
    std::string_view candidate = plain.substr(0, end);
    if (candidate.ends_with('\r')) candidate.remove_suffix(1);
    // Moves past the line break. A last line without one leaves `plain` empty, which ends the
    // loop.
    plain = end == std::string_view::npos ? std::string_view() : plain.substr(end + 1);
    if (!text_trim_white_space(candidate).empty()) {
      line = candidate;
      break;
    }
  }
  std::string joined;
  for (auto w : words(line)) {
    if (!joined.empty()) joined += ' ';
    joined += w;
  }
  if (text_scalar_count(joined) <= kTitleMax) return joined;
  std::string cut = joined.substr(0, chars_prefix(joined, kTitleMax));
  // 31 letters, a space and 40 more letters make 72 characters; the first 60 have their last space
  // after 31, so the title ends there. With 30 letters before the space the cut stays at 60.
  if (const std::size_t space = cut.rfind(' '); space != std::string::npos) {
    if (text_scalar_count(std::string_view(cut).substr(0, space)) >= kCutAtSpaceFrom) cut.resize(space);
  }
  cut = std::string(text_trim_white_space(cut));
  return cut + "\u2026";
}

std::string device_label_text(const DeviceLabel& label) {
  if (label.name) return *label.name;
  // An id of six characters or fewer is shown whole, which also keeps the subtraction from
  // wrapping below zero.
  return label.id.size() <= 6 ? label.id : label.id.substr(label.id.size() - 6);
}

Result<std::vector<HeldEdit>> sync_held_list_read(const Store& store) {
  return store_read(store, [](Connection& c) -> Result<std::vector<HeldEdit>> {
    QUILLORY_TRY_ASSIGN(auto names, sync_cursors_all(c));
    QUILLORY_TRY_ASSIGN(auto held, sync_held_list(c));
    std::vector<HeldEdit> out;
    for (const auto& h : held) {
      // The left join keeps a note that has no body row; its title is then empty.
      QUILLORY_TRY_ASSIGN(
          auto row,
          core_result(query_row(
              c, "SELECT n.stack_id, b.plain_text FROM notes n LEFT JOIN bodies b ON b.note_id = n.id WHERE n.id = ?1",
              {h.note_id}, [](const Row& r) -> SqlResult<std::pair<std::string, std::optional<std::string>>> {
                QUILLORY_TRY_ASSIGN(auto stack, r.text(0));
                QUILLORY_TRY_ASSIGN(auto plain, r.opt_text(1));
                return std::pair(std::move(stack), std::move(plain));
              })));
      HeldEdit edit{.note_id = h.note_id,
                    .stack_id = std::move(row.first),
                    .title = row.second ? held_note_title(*row.second) : std::string(),
                    .sealed_by = std::nullopt,
                    .copy = h.copy};
      if (h.sealed) {
        DeviceLabel label{.id = h.sealed->device, .name = std::nullopt};
        if (auto it = names.find(h.sealed->device); it != names.end()) label.name = it->second;
        edit.sealed_by = std::move(label);
      }
      out.push_back(std::move(edit));
    }
    return out;
  });
}

Result<std::optional<Note>> sync_held_answer(const Store& store, const VaultSession* session, std::string_view note_id,
                                             HeldChoice choice) {
  if (choice != HeldChoice::seal_here) session = nullptr;  // only sealing uses the Vault
  if (choice == HeldChoice::seal_here) {
    // Refused here before any transaction starts, and the session is tested again inside it, in
    // case the Vault was locked in between.
    if (session == nullptr) return fail(CoreError(ErrorCode::vault_locked));
    QUILLORY_TRY(vault_require_unlocked(*session));
  }
  const SyncApplyContext ctx{.device_id = store.device_id(), .data_dir = store.data_dir()};
  // The picture files the answer drops go before the connection lock does, so
  // a picture with the same bytes added meanwhile keeps its file.
  auto answered = picture_write(store, [&](Connection& c, PictureFileWork& work) -> Result<std::optional<Note>> {
    if (session != nullptr) QUILLORY_TRY(vault_require_unlocked(*session));
    QUILLORY_TRY_ASSIGN(auto held, sync_held_list(c));
    const auto it = std::ranges::find_if(held, [&](const HeldVersion& h) { return h.note_id == note_id; });
    // Also the answer for an entry that was already dealt with, as each answer forgets its entry.
    if (it == held.end()) return fail(CoreError::not_found());
    return answer_apply(c, ctx, session, *it, choice, work);
  });
  if (!answered) return fail(std::move(answered.error()));
  // The scrub runs whole whatever the sweep gave: a picture still in use must
  // not keep the replaced plain text in the database file.
  const auto swept = attachments_sweep_sealed(store);
  const bool scrubbed = store_optimize_and_checkpoint(store).has_value();
  // The answer is already saved at this point, so an error here means only that the clean-up is
  // incomplete. The kept note is not returned then, and answering again gives not_found.
  if (!swept || swept->any_in_use || !scrubbed) return fail(CoreError(ErrorCode::scrub_failed));
  return std::move(answered->value);
}

}  // namespace quillory
