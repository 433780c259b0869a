// The payloads of the events sent to the page and the error object of a failed
// command. Shared by every command family: any command may fail, and events
// are not a family's.
//
// Two ways of writing, as each record says:
// - direct: like every record of this layer, keys in declaration order
//   (`json_write`);
// - as a generic value (`*_to_json_value`): the payload is assembled as a
//   generic JSON object first, so its keys come out in ascending byte order of
//   their names whatever order they were added in. `json_write` of these
//   records writes that same generic value.
// "vault-unlocked" and "hotkey-status" carry the JSON value null, not an
// object; the page re-reads what it needs.
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json/json_writer.h"
#include "core/json/value/json_value.h"
#include "desktop/payloads/wire_enums.h"

namespace quillory {

// The object every failed command answers once its arguments were read:
// {"code":..,"message":..,"path":..}, `path` null when the error names no file.
struct CommandError {
  std::string code;     // snake_case
  std::string message;  // the sentence shown to the user
  std::optional<std::string> path;
};

// "data-changed": one area a store write changed and that area's counter
// after its increment.
struct DataChangedPayload {
  Area area = Area::stacks;
  std::uint64_t version = 0;
};

// "vault-locked": why the Vault locked.
struct VaultLockedPayload {
  LockReason reason = LockReason::manual;
};

// "flush-request", "pop-handoff" and "claude-selection-request": the number the
// window answers with.
struct WindowRequest {
  std::uint64_t id = 0;
};

// "stack-menu": the item picked in a stack's context menu ("export", "archive",
// "settings", "claude-on" or "claude-off") and the stack.
struct StackMenuChoice {
  std::string action;
  std::string stack_id;
};

// "editor-menu-request": the page answers with the same request id.
struct EditorMenuRequest {
  std::uint32_t request_id = 0;
};

// "editor-menu-choice": the application's own editor menu item the user picked.
struct EditorMenuChoice {
  std::string action;
};

[[nodiscard]] nlohmann::json command_error_to_json_value(const CommandError& v);
[[nodiscard]] nlohmann::json data_changed_to_json_value(const DataChangedPayload& v);
[[nodiscard]] nlohmann::json vault_locked_to_json_value(const VaultLockedPayload& v);

void json_write(JsonWriter& w, const CommandError& v);
void json_write(JsonWriter& w, const DataChangedPayload& v);
void json_write(JsonWriter& w, const VaultLockedPayload& v);
void json_write(JsonWriter& w, const WindowRequest& v);
void json_write(JsonWriter& w, const StackMenuChoice& v);
void json_write(JsonWriter& w, const EditorMenuRequest& v);
void json_write(JsonWriter& w, const EditorMenuChoice& v);

}  // namespace quillory
