// Query, detection and appearance arguments: the stream query of stream_index
// (the core's `StreamQuery`, core/store/stream/stream_query.h), the search
// query of search and search_vault (the core's `SearchQuery`,
// core/search/search.h), the detection options of capture_detect (the core's
// `DetectOptions` with its `KindSwitches`) and the appearance patch of
// set_appearance_settings (the core's `AppearanceSettingsPatch`,
// core/settings/appearance_settings.h).
//
// Every member of these records has a default, so {} reads as all defaults
// and an array may leave off any number of trailing values; keys a record
// does not have are skipped. The readers do not check that an id, a tag or a
// theme exists, nor that a limit is small. Pure readers; any thread.
#pragma once

#include <optional>
#include <string_view>

#include "core/detection/detect_options.h"
#include "core/json/json_view.h"
#include "core/json/store_enums.h"
#include "core/search/search.h"
#include "core/settings/appearance_settings.h"
#include "core/store/stream/stream_query.h"
#include "desktop/payloads/args/command_args.h"
#include "desktop/payloads/wire_enums.h"

namespace quillory {

[[nodiscard]] JsonStatus json_read(const JsonView& v, StreamQuery& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, SearchQuery& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, AppearanceSettingsPatch& out);

// `query` of stream_index.
[[nodiscard]] ArgResult<StreamQuery> ipc_arg_stream_query(std::string_view command, const InvokePayload& payload);
// `query` of search and search_vault.
[[nodiscard]] ArgResult<SearchQuery> ipc_arg_search_query(std::string_view command, const InvokePayload& payload);
// `options` of capture_detect: a missing key or null gives none.
[[nodiscard]] ArgResult<std::optional<DetectOptions>> ipc_arg_detect_options(std::string_view command,
                                                                             const InvokePayload& payload);
// `patch` of set_appearance_settings.
[[nodiscard]] ArgResult<AppearanceSettingsPatch> ipc_arg_appearance_settings_patch(std::string_view command,
                                                                                   const InvokePayload& payload);

}  // namespace quillory
