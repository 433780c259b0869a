/*
 * Builds the JSON for events and failed commands by two routes. Errors, data changes and vault
 * locks are first assembled as generic JSON values and then passed to the writer, so callers that
 * need a value and callers that need text share one key set; the remaining payloads are written
 * field by field.
 */
#include "desktop/payloads/answers/event_payloads.h"

#include <string_view>

namespace quillory {

namespace {

// Copies the name into an owning string, so the JSON value does not depend on the view's storage.
nlohmann::json name_value(std::string_view name) { return nlohmann::json(std::string(name)); }

}  // namespace

nlohmann::json command_error_to_json_value(const CommandError& v) {
  nlohmann::json value = nlohmann::json::object();
  value["code"] = v.code;
  value["message"] = v.message;
  // Both arms are spelled as JSON values because the conditional needs one common type; a missing
  // path keeps its key, with null.
  value["path"] = v.path ? nlohmann::json(*v.path) : nlohmann::json(nullptr);
  return value;
}

nlohmann::json data_changed_to_json_value(const DataChangedPayload& v) {
  nlohmann::json value = nlohmann::json::object();
  value["area"] = name_value(enum_name(v.area));
  value["version"] = v.version;
  return value;
}

nlohmann::json vault_locked_to_json_value(const VaultLockedPayload& v) {
  nlohmann::json value = nlohmann::json::object();
  value["reason"] = name_value(enum_name(v.reason));
  return value;
}

void json_write(JsonWriter& w, const CommandError& v) { w.generic(command_error_to_json_value(v)); }

void json_write(JsonWriter& w, const DataChangedPayload& v) { w.generic(data_changed_to_json_value(v)); }

void json_write(JsonWriter& w, const VaultLockedPayload& v) { w.generic(vault_locked_to_json_value(v)); }

void json_write(JsonWriter& w, const WindowRequest& v) { w.begin_object().field("id", v.id).end_object(); }

void json_write(JsonWriter& w, const StackMenuChoice& v) {
  w.begin_object().field("action", v.action).field("stackId", v.stack_id).end_object();
}

void json_write(JsonWriter& w, const EditorMenuRequest& v) {
  w.begin_object().field("requestId", v.request_id).end_object();
}

void json_write(JsonWriter& w, const EditorMenuChoice& v) {
  w.begin_object().field("action", v.action).end_object();
}

}  // namespace quillory
