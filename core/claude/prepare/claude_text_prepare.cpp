#include "core/claude/prepare/claude_text_prepare.h"

#include <utility>

#include "core/claude/claude_text.h"
#include "core/errors/try.h"

namespace quillory {

Result<std::vector<ClaudeTextPendingRow>> claude_text_prepare_pending(Connection& conn) {
  return claude_text_pending_read(conn, kClaudeMaskVersion, kClaudePrepareRows, kClaudePrepareBytes);
}

Result<std::uint32_t> claude_text_store_if_unchanged(const Store& store, const std::vector<ClaudeTextPrepared>& rows) {
  return store_write(store, [&](Connection& conn) -> Result<std::uint32_t> {
    std::uint32_t changed = 0;
    for (const auto& p : rows) {
      QUILLORY_TRY_ASSIGN(auto n, body_set_claude_text_if_unchanged(conn, p.row, p.text, kClaudeMaskVersion));
      changed += static_cast<std::uint32_t>(n);
    }
    return changed;
  });
}

Result<std::uint32_t> claude_text_prepare_batch(const Store& store) {
  QUILLORY_TRY_ASSIGN(auto pending, store_read(store, [](Connection& conn) { return claude_text_prepare_pending(conn); }));
  if (pending.empty()) return 0u;
  std::vector<ClaudeTextPrepared> prepared;
  prepared.reserve(pending.size());
  for (auto& row : pending) {
    std::string text = row.kind == Kind::secret ? claude_text_for_secret().text
                                                : body_claude_text(row.html).text;
    prepared.push_back(ClaudeTextPrepared{std::move(row), std::move(text)});
  }
  return claude_text_store_if_unchanged(store, prepared);
}

}  // namespace quillory
