#include "core/json/value/json_value.h"
#include "desktop/payloads/args/backup_args.h"

#include <string>
#include <utility>

namespace quillory {

JsonStatus json_read(const JsonView& v, BackupSettings& out) {
  // The backup record has one reader, the core's, which reads JSON text; the
  // page's value is handed to it as text so the page and the settings table
  // accept and refuse exactly the same records. The page's value has already
  // been parsed (unique keys, valid UTF-8), so only the message is kept: a
  // position would point into this text, not the page's.
  auto value = v.to_value();
  if (!value) return json_fail(std::move(value.error()));
  const std::string text = value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto parsed = json_parse_backup_settings(text);
  if (!parsed) return json_fail(JsonError{.message = std::move(parsed.error().message)});
  out = std::move(*parsed);
  return {};
}

ArgResult<BackupSettings> ipc_arg_backup_settings(std::string_view command, const InvokePayload& payload) {
  return read_arg<BackupSettings>(command, "settings", payload);
}

}  // namespace quillory
