// Import and export arguments: how import_preview splits the chosen files
// (`SplitOptions`), the plan that import_check checks and import_commit
// carries out (`ImportPlan` of `PlannedFile`s of `PlannedChunk`s), the parked
// answers of import_answers_hold (`HeldImport`, shared_records.h) and what
// export_rich writes (`ExportOptions`).
//
// The planning records skip keys they do not have; HeldImport (with its files
// and chunks) and ExportOptions refuse them. Array forms hold every member in
// key order (optional ones as null), except SplitOptions, whose one value may
// be left off. `mtime` texts are read as RFC 3339 date-times of the years 0000
// to 9999. The readers check JSON kinds, integer ranges and stamp texts only.
// Pure readers; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/import/plan/import_records.h"
#include "core/json/json_view.h"
#include "core/json/store_enums.h"
#include "core/time/time.h"
#include "desktop/payloads/args/command_args.h"
#include "desktop/payloads/args/stack_args.h"
#include "desktop/payloads/shared_records.h"

namespace quillory {

// What a rich export writes; the export itself judges the format and palette.
struct ExportOptions {
  std::optional<std::string> stack_id;
  std::string format;
  bool spans = false;
  std::vector<std::string> palette;
  bool include_vault = false;
  bool confirmed = false;  // the user agreed that Vault entries go out unencrypted

  bool operator==(const ExportOptions&) const = default;
};

[[nodiscard]] JsonStatus json_read(const JsonView& v, SplitOptions& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, PlannedChunk& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, PlannedFile& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, ImportPlan& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, ExportOptions& out);

// `opts` of import_preview.
[[nodiscard]] ArgResult<SplitOptions> ipc_arg_split_options(std::string_view command, const InvokePayload& payload);
// `plan` of import_check and import_commit.
[[nodiscard]] ArgResult<ImportPlan> ipc_arg_import_plan(std::string_view command, const InvokePayload& payload);
// `held` of import_answers_hold.
[[nodiscard]] ArgResult<HeldImport> ipc_arg_held_import(std::string_view command, const InvokePayload& payload);
// `options` of export_rich.
[[nodiscard]] ArgResult<ExportOptions> ipc_arg_export_options(std::string_view command,
                                                              const InvokePayload& payload);

}  // namespace quillory
