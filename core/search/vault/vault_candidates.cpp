#include "core/search/vault/vault_candidates.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include <sqlite3.h>

#include "core/search/search_tags.h"
#include "core/store/enum_columns.h"
#include "core/store/query.h"
#include "core/vault/vault_keys.h"

namespace quillory {

namespace {

constexpr std::size_t kArenaBlock = 256 * 1024;
// Enough for the sealed bodies of a few thousand ordinary notes.
constexpr std::size_t kSpareBlocks = 32;

// The arena blocks kept between searches, shared by every thread.
struct SpareBlocks {
  std::mutex mutex;
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
};

SpareBlocks& spare_blocks() {
  // Leaked on purpose: an arena let go of during exit must still find it.
  static auto* const spares = new SpareBlocks;
  return *spares;
}

std::unique_ptr<std::uint8_t[]> take_block() {
  SpareBlocks& spares = spare_blocks();
  {
    std::lock_guard lock(spares.mutex);
    if (!spares.blocks.empty()) {
      auto block = std::move(spares.blocks.back());
      spares.blocks.pop_back();
      return block;
    }
  }
  return std::make_unique_for_overwrite<std::uint8_t[]>(kArenaBlock);
}

constexpr std::uint32_t kCurrentKey = 0, kUnknownKey = 1;

// The stacks are few and shared by many candidates, so they are read once
// into a small table rather than joined: a join looks each row's stack up
// again, in two b-trees (the id's index, then the table). A note's stack
// always exists (the foreign key), yet one missing from the table drops the
// candidate, as the join would.
constexpr const char* kStacks = "SELECT id, archived_at IS NOT NULL FROM stacks";

constexpr const char* kCandidates =
    "SELECT v.note_id, v.label, v.nonce, v.ciphertext, n.stack_id, n.kind, n.created_at, v.key_id "
    "FROM vault_entries v JOIN notes n ON n.id = v.note_id WHERE n.deleted_at IS NULL";

// With tag groups (?1) a candidate must carry a tag of every group. Without
// any, that test holds for every row, so it is left out rather than run once
// per sealed note. Neither statement sorts: SQLite's sorter would copy every
// ciphertext into its records and out again, which cost as much as opening
// them all.
const std::string& tagged_candidates() {
  static const std::string sql =
      std::string(kCandidates) +
      " AND NOT EXISTS (SELECT 1 FROM json_each(?1) AS wanted WHERE NOT EXISTS (SELECT 1 FROM "
      "json_each(wanted.value) AS tag JOIN note_tags nt ON nt.tag_id = tag.value WHERE nt.note_id = n.id))";
  return sql;
}

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The slot in `keys` of the key an entry names (absent: the current key).
std::uint32_t key_slot(std::vector<VaultKeyRef>& keys, const VaultKeyContext& ctx,
                       std::optional<std::string_view> key_id) {
  if (!key_id || *key_id == ctx.current_key_id) return kCurrentKey;
  for (std::size_t i = kUnknownKey + 1; i < keys.size(); ++i) {
    if (keys[i].key_id == *key_id) return static_cast<std::uint32_t>(i);
  }
  VaultKeyRef ref = vault_key_ref(ctx, std::string(*key_id));
  if (ref.kind == VaultKeyRef::Kind::unknown) return kUnknownKey;
  keys.push_back(std::move(ref));
  return static_cast<std::uint32_t>(keys.size() - 1);
}

// Column i of the current row as a BLOB read in place (valid until the next
// step), so each body is copied once, into the arena; any other type fails
// the row.
SqlResult<std::span<const std::uint8_t>> blob(sqlite3_stmt* st, const Row& r, int i) {
  if (sqlite3_column_type(st, i) != SQLITE_BLOB) return sql_fail(r.type_mismatch(i));
  // The pointer first, then the size, as SQLite asks.
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, i));
  const int n = sqlite3_column_bytes(st, i);
  if (p == nullptr || n <= 0) return std::span<const std::uint8_t>();
  return std::span<const std::uint8_t>(p, static_cast<std::size_t>(n));
}

struct StackEntry {
  std::string_view id;  // kept in the read's arena, shared by its candidates
  bool archived = false;
};

// Every stack by id. Few enough that a sorted list beats hashing.
class StackTable {
 public:
  SqlStatus read(Connection& conn, VaultSearchArena& arena) {
    QUILLORY_TRY(query_each(conn, kStacks, {}, [&](const Row& r) -> SqlStatus {
      QUILLORY_TRY_ASSIGN(auto id, r.text_view(0));
      QUILLORY_TRY_ASSIGN(auto archived, r.boolean(1));
      entries_.push_back({arena.keep(id), archived});
      return {};
    }));
    std::sort(entries_.begin(), entries_.end(), [](const StackEntry& a, const StackEntry& b) { return a.id < b.id; });
    return {};
  }

  [[nodiscard]] const StackEntry* find(std::string_view id) const {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                     [](const StackEntry& e, std::string_view want) { return e.id < want; });
    return it != entries_.end() && it->id == id ? &*it : nullptr;
  }

 private:
  std::vector<StackEntry> entries_;
};

SqlStatus add_candidate(sqlite3_stmt* st, const Row& r, const VaultKeyContext& ctx, const StackTable& stacks,
                        VaultSearchRead& out) {
  VaultSearchCandidate c;
  QUILLORY_TRY_ASSIGN(auto id, r.text_view(0));
  QUILLORY_TRY_ASSIGN(auto label, r.text_view(1));
  QUILLORY_TRY_ASSIGN(auto nonce, blob(st, r, 2));
  QUILLORY_TRY_ASSIGN(auto ct, blob(st, r, 3));
  QUILLORY_TRY_ASSIGN(auto stack, r.text_view(4));
  QUILLORY_TRY_ASSIGN(auto kind, column_kind(r, 5));
  QUILLORY_TRY_ASSIGN(auto created, r.stamp(6));
  std::optional<std::string_view> key_id;
  if (!r.peek_null(7)) {
    QUILLORY_TRY_ASSIGN(key_id, r.text_view(7));
  }
  const StackEntry* in_stack = stacks.find(stack);
  if (in_stack == nullptr) return {};
  c.note_id = out.arena.keep(id);
  c.label = out.arena.keep(label);
  c.stack_id = in_stack->id;
  c.nonce = out.arena.keep(nonce);
  c.ciphertext = out.arena.keep(ct);
  c.kind = kind;
  c.created_at = created;
  c.stack_archived = in_stack->archived;
  c.key = key_slot(out.keys, ctx, key_id);
  out.candidates.push_back(c);
  return {};
}

}  // namespace

SearchHit VaultSearchCandidate::hit() const {
  return SearchHit{std::string(note_id), std::string(stack_id), kind,           created_at, {},
                   true,                 std::string(label),    stack_archived};
}

VaultSearchArena::~VaultSearchArena() {
  if (blocks_.empty()) return;
  SpareBlocks& spares = spare_blocks();
  std::lock_guard lock(spares.mutex);
  for (Block& b : blocks_) {
    if (b.size == kArenaBlock && spares.blocks.size() < kSpareBlocks) spares.blocks.push_back(std::move(b.bytes));
  }
}

std::span<const std::uint8_t> VaultSearchArena::keep(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  if (bytes.size() > room_ - used_) {
    room_ = std::max(kArenaBlock, bytes.size());
    blocks_.push_back({room_ == kArenaBlock ? take_block() : std::make_unique_for_overwrite<std::uint8_t[]>(room_), room_});
    used_ = 0;
  }
  std::uint8_t* at = blocks_.back().bytes.get() + used_;
  std::memcpy(at, bytes.data(), bytes.size());
  used_ += bytes.size();
  return {at, bytes.size()};
}

std::string_view VaultSearchArena::keep(std::string_view text) {
  const auto kept = keep(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return {reinterpret_cast<const char*>(kept.data()), kept.size()};
}

Result<VaultSearchRead> store_read_vault_search(Connection& conn, const SearchTerms& terms,
                                                const VaultSession& session) {
  QUILLORY_TRY_ASSIGN(auto split, search_split_tag_terms(conn, terms));
  VaultSearchRead out;
  out.needle = split.word_text;
  for (char& c : out.needle) c = fold(c);
  QUILLORY_TRY_ASSIGN(auto ctx, vault_key_context(conn, session));
  // Without words nothing can match: the main search already lists sealed
  // notes by their tags, so no body is read for a tags-only query.
  if (out.needle.empty()) return out;
  QUILLORY_TRY_ASSIGN(auto groups, search_resolve_tags(conn, split.tags));
  const std::string* groups_json = std::get_if<std::string>(&groups);
  if (groups_json == nullptr) return out;  // a tag term naming no tag finds nothing

  out.keys = {VaultKeyRef{}, VaultKeyRef{VaultKeyRef::Kind::unknown, {}, {}}};
  StackTable stacks;
  QUILLORY_TRY(stacks.read(conn, out.arena));
  QUILLORY_TRY_ASSIGN(auto st,
                      conn.prepare_cached(split.tags.empty() ? std::string_view(kCandidates) : tagged_candidates()));
  const auto add = [&](const Row& r) { return add_candidate(st.handle(), r, ctx, stacks, out); };
  QUILLORY_TRY(split.tags.empty() ? query_each(st, {}, add) : query_each(st, {*groups_json}, add));
  std::sort(out.candidates.begin(), out.candidates.end(),
            [](const VaultSearchCandidate& a, const VaultSearchCandidate& b) {
              if (a.created_at != b.created_at) return a.created_at > b.created_at;
              return a.note_id > b.note_id;
            });
  return out;
}

}  // namespace quillory
