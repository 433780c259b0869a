// Computing a stack's organisation suggestions.
#include "core/organization/organization_hints.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/detection/unicode_scan.h"
#include "core/json/json_enum.h"
#include "core/organization/organization_settings.h"
#include "core/organization/word_set.h"
#include "core/store/import_pending.h"
#include "core/store/query.h"
#include "core/store/tags/tag_rows.h"

namespace quillory {

namespace {

// Picks at most 200 shown notes of the stack, leaving out Vault entries. Unpinned notes past the
// stale or done cutoff come first, so newer notes cannot crowd them out of the limit. The outer
// query then puts the picked ones back in newest-first order and reads only the first 4096
// characters of each text. A note without a body row falls out in the join.
constexpr std::string_view kCandidates =
    "WITH candidates AS MATERIALIZED (SELECT n.id,n.pinned,n.touched_at,n.checked_at,n.created_at FROM notes n "
    "WHERE n.stack_id=?1 AND n.deleted_at IS NULL AND n.archived_at IS NULL AND " QUILLORY_NOTE_SHOWN("n") " AND NOT "
    "EXISTS(SELECT 1 FROM "
    "vault_entries v WHERE v.note_id=n.id) ORDER BY CASE WHEN n.pinned=0 AND (n.touched_at<=?2 OR "
    "n.checked_at<=?3) THEN 0 ELSE 1 END,n.created_at DESC,n.id DESC LIMIT 200) SELECT "
    "n.id,substr(b.plain_text,1,4096),b.body_hash,n.pinned,n.touched_at,n.checked_at FROM candidates n JOIN "
    "bodies b ON b.note_id=n.id ORDER BY n.created_at DESC,n.id DESC";
// The order matters beyond the limit: the first tag that fits a note is the one suggested.
constexpr std::string_view kTags = "SELECT name FROM tags ORDER BY name COLLATE NOCASE LIMIT 1000";
// Sort order decides which stack wins when several fit, since the search stops at the first.
constexpr std::string_view kOtherStacks =
    "SELECT id,name FROM stacks WHERE archived_at IS NULL AND id<>?1 ORDER BY sort,id LIMIT 128";
// Only tags on live notes outside the Vault describe a stack. There is no ORDER BY, so which pairs
// remain beyond 2000 is not fixed.
constexpr std::string_view kStackTags =
    "SELECT DISTINCT n.stack_id,t.name FROM note_tags nt JOIN notes n ON n.id=nt.note_id JOIN tags t ON "
    "t.id=nt.tag_id JOIN stacks s ON s.id=n.stack_id WHERE n.stack_id<>?1 AND s.archived_at IS NULL AND "
    "n.deleted_at IS NULL AND n.archived_at IS NULL AND NOT EXISTS(SELECT 1 FROM vault_entries v WHERE "
    "v.note_id=n.id) LIMIT 2000";
constexpr std::string_view kDismissals =
    "SELECT d.note_id,d.kind,d.target,d.dismissed_at FROM organization_dismissals d JOIN notes n ON "
    "n.id=d.note_id WHERE n.stack_id=?1";
// Looks across all stacks for the lowest id with the same hash. The condition n.id<?2 means the
// lowest id of a group gets no suggestion itself. A null hash matches nothing.
constexpr std::string_view kOlderTwin =
    "SELECT n.id FROM bodies b JOIN notes n ON n.id=b.note_id WHERE b.body_hash=?1 AND n.id<?2 AND "
    QUILLORY_NOTE_SHOWN("n") " AND "
    "n.deleted_at IS NULL AND n.archived_at IS NULL AND NOT EXISTS(SELECT 1 FROM vault_entries v WHERE "
    "v.note_id=n.id) ORDER BY n.id LIMIT 1";

constexpr std::size_t kExcerptChars = 90;
// Bounds the pairwise work: a note is compared with at most the 60 newest candidates.
constexpr std::size_t kSimilarCompared = 60;
constexpr std::size_t kSimilarMinWords = 5;

// One note under consideration. The stamps stay text because they are compared with cutoffs
// formatted the same way, where text order is time order.
struct Candidate {
  std::string id;
  std::string text;
  std::optional<std::string> body_hash;
  bool pinned = false;
  std::optional<std::string> touched_at;  // stamp text
  std::optional<std::string> checked_at;  // stamp text
  WordSet words;
};

struct OtherStack {
  std::string id;
  std::string name;
  std::vector<WordSet> word_sets;  // its name's first, then one per tag in use there
};

struct Dismissal {
  std::string kind;
  std::string target;
  std::string dismissed_at;
};

// Advances by whole decoded characters, so the cut never splits a UTF-8 sequence: with n = 1, a
// text starting with a two-byte letter gives two bytes. A shorter text comes back whole.
std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < n && at < text.size(); ++i) at += detect::utf8_decode(text, at).len;
  return std::string(text.substr(0, at));
}

// The column numbers follow the outer select of kCandidates. An absent text becomes empty, while
// an absent hash or stamp stays absent. `words` is filled in later.
SqlResult<Candidate> candidate_row(const Row& r) {
  Candidate c;
  QUILLORY_TRY_ASSIGN(auto id, r.text(0));
  c.id = std::move(id);
  QUILLORY_TRY_ASSIGN(auto text, r.lenient_text(1));
  c.text = text.value_or("");
  QUILLORY_TRY_ASSIGN(auto hash, r.lenient_text(2));
  c.body_hash = std::move(hash);
  QUILLORY_TRY_ASSIGN(auto pinned, r.boolean(3));
  c.pinned = pinned;
  QUILLORY_TRY_ASSIGN(auto touched, r.lenient_text(4));
  c.touched_at = std::move(touched);
  QUILLORY_TRY_ASSIGN(auto checked, r.lenient_text(5));
  c.checked_at = std::move(checked);
  return c;
}

SqlResult<std::pair<std::string, std::string>> text_pair(const Row& r) {
  QUILLORY_TRY_ASSIGN(auto a, r.text(0));
  QUILLORY_TRY_ASSIGN(auto b, r.text(1));
  return std::pair{std::move(a), std::move(b)};
}

// Ignores case for ASCII letters only, so "Health" counts as "health".
bool has_tag(const std::vector<Tag>& tags, std::string_view name) {
  return std::any_of(tags.begin(), tags.end(), [&](const Tag& t) { return detect::ascii_iequals(t.name, name); });
}

// Compares shared words with the union in whole numbers; 85 percent or more counts as similar. Two
// sets of 20 sharing 19 have a union of 21, and 1900 >= 1785 holds. Sharing 18 gives a union of
// 22, and 1800 >= 1870 fails.
bool similar(const WordSet& a, const WordSet& b) {
  if (a.size() < kSimilarMinWords || b.size() < kSimilarMinWords) return false;
  const std::size_t common = word_set_common(a, b);
  const std::size_t all = a.size() + b.size() - common;
  return 100 * common >= 85 * all;
}

}  // namespace

// `target` is used only by the tag label and `stack_name` only by the stack label; the other kinds
// ignore both.
std::string organization_hint_label(OrganizationKind kind, std::string_view target, std::string_view stack_name) {
  switch (kind) {
    case OrganizationKind::tag: return "Add #" + std::string(target);
    case OrganizationKind::stack: return "Looks like " + std::string(stack_name) + ". Move?";
    case OrganizationKind::duplicate: return "Same text as another note";
    case OrganizationKind::similar: return "Similar to another note";
    case OrganizationKind::stale: return "Untouched for 30 days. Archive?";
    case OrganizationKind::done: return "Done for seven days. Archive?";
  }
  return {};
}

// Loads all the shared rows first, then walks the candidates newest first. Each note can gain up
// to four suggestions: one tag, one stack, one duplicate or similar, and one done or stale. It
// writes nothing, so it can run inside a read or, as when a suggestion is applied, inside a write
// transaction.
Result<OrganizationHints> organization_hints_compute(Connection& conn, std::string_view stack_id, Timestamp now) {
  QUILLORY_TRY_ASSIGN(auto settings, organization_settings_load(conn));
  // 2'592'000 seconds are 30 days and the 604'800 below are seven, the same spans the labels name.
  const std::string stale_before = time_format_stamp(now - std::chrono::seconds{2'592'000});
  const std::string done_before = time_format_stamp(now - std::chrono::seconds{604'800});

  QUILLORY_TRY_ASSIGN(auto candidates,
                      query_rows(conn, kCandidates, {stack_id, stale_before, done_before}, candidate_row));

  QUILLORY_TRY_ASSIGN(auto tag_names, query_rows(conn, kTags, {}, rows::text0));
  QUILLORY_TRY_ASSIGN(auto stack_rows, query_rows(conn, kOtherStacks, {stack_id}, text_pair));
  QUILLORY_TRY_ASSIGN(auto stack_tags, query_rows(conn, kStackTags, {stack_id}, text_pair));

  std::vector<std::pair<std::string, WordSet>> tag_words;
  tag_words.reserve(tag_names.size());
  for (auto& name : tag_names) {
    // Has to be taken before the name is moved on the next line.
    WordSet words = word_set(name);
    tag_words.emplace_back(std::move(name), std::move(words));
  }
  std::vector<OtherStack> stacks;
  std::unordered_map<std::string, std::size_t> stack_index;
  for (auto& [id, name] : stack_rows) {
    // The size before the push is the position the stack is about to get.
    stack_index.emplace(id, stacks.size());
    OtherStack s{id, name, {word_set(name)}};
    stacks.push_back(std::move(s));
  }
  for (const auto& [id, name] : stack_tags) {
    // Tags of a stack beyond the 128 loaded ones find no entry and are skipped.
    if (auto it = stack_index.find(id); it != stack_index.end()) stacks[it->second].word_sets.push_back(word_set(name));
  }

  std::vector<std::string> ids;
  ids.reserve(candidates.size());
  for (auto& c : candidates) {
    c.words = word_set(c.text);
    ids.push_back(c.id);
  }
  QUILLORY_TRY_ASSIGN(auto note_tags, tags_for_notes(conn, ids));

  auto dismissal_row = [](const Row& r) -> SqlResult<std::pair<std::string, Dismissal>> {
    QUILLORY_TRY_ASSIGN(auto note, r.text(0));
    QUILLORY_TRY_ASSIGN(auto kind, r.text(1));
    QUILLORY_TRY_ASSIGN(auto target, r.text(2));
    QUILLORY_TRY_ASSIGN(auto at, r.text(3));
    return std::pair{std::move(note), Dismissal{std::move(kind), std::move(target), std::move(at)}};
  };
  QUILLORY_TRY_ASSIGN(auto dismissal_rows, query_rows(conn, kDismissals, {stack_id}, dismissal_row));
  std::unordered_map<std::string, std::vector<Dismissal>> dismissals;
  for (auto& [note, d] : dismissal_rows) dismissals[note].push_back(std::move(d));

  OrganizationHints out;
  // Static, so the references taken in the loop can bind to a lasting empty list.
  static const std::vector<Tag> kNoTags;
  static const std::vector<Dismissal> kNoDismissals;

  for (std::size_t n = 0; n < candidates.size(); ++n) {
    const Candidate& c = candidates[n];
    auto tags_it = note_tags.find(c.id);
    const std::vector<Tag>& own_tags = tags_it != note_tags.end() ? tags_it->second : kNoTags;
    auto dis_it = dismissals.find(c.id);
    const std::vector<Dismissal>& own_dismissals = dis_it != dismissals.end() ? dis_it->second : kNoDismissals;

    // A pick meets the dismissals only once it is chosen: a dismissed pick is
    // never swapped for the next qualifying one, so a dismissal stays final.
    auto add = [&](OrganizationKind kind, std::string target, std::string_view stack_name) {
      // Dismissals store the kind as this same word, written by organization_hint_dismiss.
      const std::string_view word = enum_name(kind);
      for (const Dismissal& d : own_dismissals) {
        // The target counts too: dismissing one tag leaves a different tag free to be suggested.
        if (d.kind != word || d.target != target) continue;
        switch (kind) {
          case OrganizationKind::stale:
            // A dismissal holds only while it is newer than the cutoff. One made ten days ago
            // still silences a stale suggestion but no longer a done one, whose span is seven
            // days.
            if (d.dismissed_at > stale_before) return;
            break;
          case OrganizationKind::done:
            if (d.dismissed_at > done_before) return;
            break;
          // For the remaining kinds the age of the dismissal does not matter.
          default: return;
        }
      }
      // Built before `target` is moved into the suggestion below.
      std::string label = organization_hint_label(kind, target, stack_name);
      out.hints.push_back(OrganizationHint{c.id, first_chars(c.text, kExcerptChars), kind, std::move(target),
                                           std::move(label)});
    };

    if (settings.tags) {
      for (const auto& [name, words] : tag_words) {
        // A name without any words must be skipped, because an empty set is contained in every
        // note. Otherwise all of the tag's words have to occur in the text.
        if (words.empty() || !word_set_contains(c.words, words) || has_tag(own_tags, name)) continue;
        add(OrganizationKind::tag, name, {});
        break;
      }
    }
    if (settings.stacks) {
      for (const OtherStack& s : stacks) {
        // One full match is enough, be it the stack's name or a single tag in use there. Words are
        // not pooled across sets.
        const bool named = std::any_of(s.word_sets.begin(), s.word_sets.end(), [&](const WordSet& w) {
          return !w.empty() && word_set_contains(c.words, w);
        });
        if (!named) continue;
        add(OrganizationKind::stack, s.id, s.name);
        break;
      }
    }
    // A blank note is left out, or all blank notes would be offered as duplicates of each other.
    const detect::Range trimmed = detect::trim_white_space(c.text);
    if (settings.duplicates && trimmed.start < trimmed.end) {
      // Only the missing row turns into an empty answer; any other failure still ends the
      // computation.
      QUILLORY_TRY_ASSIGN(auto twin, absent_if_no_row(query_row(conn, kOlderTwin, {c.body_hash, c.id}, rows::text0)));
      if (twin) {
        add(OrganizationKind::duplicate, std::move(*twin), {});
      } else {
        // Only earlier, and so newer, candidates are compared, which puts the suggestion on the
        // older note of a pair. Note 0 has none to compare with, note 10 has ten, and note 75
        // meets the first 60, not the 60 just before it.
        const std::size_t compared = std::min(n, kSimilarCompared);
        for (std::size_t j = 0; j < compared; ++j) {
          if (!similar(c.words, candidates[j].words)) continue;
          add(OrganizationKind::similar, candidates[j].id, {});
          break;
        }
      }
    }
    if (settings.archive && !c.pinned) {
      // Done is tried first, so a note that is both done and untouched gets only that suggestion.
      // A stamp equal to the cutoff already counts. Pinned notes get neither.
      if (c.checked_at && *c.checked_at <= done_before) {
        add(OrganizationKind::done, {}, {});
      } else if (c.touched_at && *c.touched_at <= stale_before) {
        add(OrganizationKind::stale, {}, {});
      }
    }
    // One note may add several suggestions and overshoot the limit, hence the cut back. Stopping
    // here means the older candidates get none.
    if (out.hints.size() > kOrganizationHintsMax - 1) {
      out.hints.resize(kOrganizationHintsMax);
      break;
    }
  }
  // An absent tendAfter means there is nothing to wait for; a set one must have been reached.
  out.tendDue = settings.tend && !out.hints.empty() && (!settings.tendAfter || *settings.tendAfter <= now);
  return out;
}

// Takes the time inside the read, so both cutoffs belong to the moment the rows are read.
Result<OrganizationHints> organization_hints_read(const Store& store, std::string_view stack_id) {
  return store_read(store, [&](Connection& conn) { return organization_hints_compute(conn, stack_id, time_now_ms()); });
}

}  // namespace quillory
