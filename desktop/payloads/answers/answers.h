// Everything the back end answers the page with: command results, event
// payloads and the error object, each record with one writer.
//
//   #include "desktop/payloads/answers/answers.h"
//
//   std::string text = json_to_string(stream_page);                  // {"rows":[...],...}
//   std::string list = json_to_string(std::vector<Tag>{});           // []
//   std::string none = json_to_string(std::optional<Attachment>{});  // null
//   nlohmann::json event = data_changed_to_json_value({Area::notes, 42});
//   SecretText revealed = vault_reveal_answer(std::move(plain_text));
//
// Each answer is written in one pass into one growing buffer; nested records
// write straight into it. Payloads that travel as generic values (the error
// object, "data-changed", "vault-locked", Claude's selection answer, import
// progress) list their keys in ascending byte order.
#pragma once

#include "core/json/json_writer.h"
#include "desktop/payloads/answers/backup_answers.h"
#include "desktop/payloads/answers/capture_answers.h"
#include "desktop/payloads/answers/claude_answers.h"
#include "desktop/payloads/answers/data_model_records.h"
#include "desktop/payloads/answers/event_payloads.h"
#include "desktop/payloads/answers/ground_color.h"
#include "desktop/payloads/answers/import_export_answers.h"
#include "desktop/payloads/answers/link_title_answers.h"
#include "desktop/payloads/answers/note_answers.h"
#include "desktop/payloads/answers/organization_answers.h"
#include "desktop/payloads/answers/pop_answers.h"
#include "desktop/payloads/answers/search_answers.h"
#include "desktop/payloads/answers/settings_answers.h"
#include "desktop/payloads/answers/smart_stack_answers.h"
#include "desktop/payloads/answers/stack_answers.h"
#include "desktop/payloads/answers/store_answers.h"
#include "desktop/payloads/answers/sync_answers.h"
#include "desktop/payloads/answers/tag_answers.h"
#include "desktop/payloads/answers/theme_answers.h"
#include "desktop/payloads/answers/vault_answers.h"
