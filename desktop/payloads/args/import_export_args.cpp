/*
 * Turns the JSON arguments of the import and export commands into typed records. An entry point
 * hands its argument key to read_arg, and the value is then read by the json_read overload of the
 * wanted type, which passes it to that type's field table. A plan is read as a nest: its table
 * leads to the one for files, and that one to the one for chunks. The tables are the only shared
 * state here; they are built on first use and only read afterwards.
 */
#include "desktop/payloads/args/import_export_args.h"

#include "core/json/json_record.h"
#include "desktop/payloads/args/read_only_field.h"

namespace quillory {

namespace {

const JsonRecord<SplitOptions>& split_options_record() {
  // A function-local static is initialised once even when several threads make the first call, so
  // readers on different threads can share the table.
  static const JsonRecord<SplitOptions> record(
      "SplitOptions", {
                          json_field("newestAtTop", &SplitOptions::newest_at_top).defaulted(),
                      });
  return record;
}

const JsonRecord<PlannedChunk>& planned_chunk_record() {
  // The order of the entries is also the order of the values in the array form, so moving one
  // changes which value lands in which member. Only importAnyway may run out: ["a",false,false]
  // takes its default at the fourth place, then fails at vaultLabel and is reported as length 4.
  static const JsonRecord<PlannedChunk> record(
      "PlannedChunk", {
                          json_field("text", &PlannedChunk::text),
                          json_field("skip", &PlannedChunk::skip),
                          json_field("vault", &PlannedChunk::vault),
                          json_field("importAnyway", &PlannedChunk::import_anyway).defaulted(),
                          json_field("vaultLabel", &PlannedChunk::vault_label),
                          json_field("color", &PlannedChunk::color),
                          json_field("kind", &PlannedChunk::kind),
                      });
  return record;
}

const JsonRecord<PlannedFile>& planned_file_record() {
  static const JsonRecord<PlannedFile> record(
      "PlannedFile", {
                         json_field("path", &PlannedFile::path),
                         json_field("mtime", &PlannedFile::mtime),
                         json_field("newestAtTop", &PlannedFile::newest_at_top).defaulted(),
                         read_only_field("chunks", &PlannedFile::chunks),
                         // Optional, not defaulted: a missing key is no stack, but the array
                         // form must hold all six members (null for no stack).
                         json_field("stackId", &PlannedFile::stack_id),
                         read_only_field("newStack", &PlannedFile::new_stack),
                     });
  return record;
}

const JsonRecord<ImportPlan>& import_plan_record() {
  static const JsonRecord<ImportPlan> record("ImportPlan", {
                                                               read_only_field("files", &ImportPlan::files),
                                                           });
  return record;
}

const JsonRecord<ExportOptions>& export_options_record() {
  // stackId may be missing from the object form, but the array form needs null in its place:
  // [null,"html",true,[],false,false] is complete, and one value fewer is refused.
  static const JsonRecord<ExportOptions> record("ExportOptions",
                                                {
                                                    json_field("stackId", &ExportOptions::stack_id),
                                                    json_field("format", &ExportOptions::format),
                                                    json_field("spans", &ExportOptions::spans),
                                                    json_field("palette", &ExportOptions::palette),
                                                    json_field("includeVault", &ExportOptions::include_vault),
                                                    json_field("confirmed", &ExportOptions::confirmed),
                                                },
                                                JsonRecordOptions{.deny_unknown = true});
  return record;
}

}  // namespace

JsonStatus json_read(const JsonView& v, SplitOptions& out) { return split_options_record().read(v, out); }
JsonStatus json_read(const JsonView& v, PlannedChunk& out) { return planned_chunk_record().read(v, out); }
JsonStatus json_read(const JsonView& v, PlannedFile& out) { return planned_file_record().read(v, out); }
JsonStatus json_read(const JsonView& v, ImportPlan& out) { return import_plan_record().read(v, out); }
JsonStatus json_read(const JsonView& v, ExportOptions& out) { return export_options_record().read(v, out); }

ArgResult<SplitOptions> ipc_arg_split_options(std::string_view command, const InvokePayload& payload) {
  return read_arg<SplitOptions>(command, "opts", payload);
}

ArgResult<ImportPlan> ipc_arg_import_plan(std::string_view command, const InvokePayload& payload) {
  return read_arg<ImportPlan>(command, "plan", payload);
}

// No table for HeldImport stands here; its reader comes with the shared records, and the argument
// still takes the same read_arg path.
ArgResult<HeldImport> ipc_arg_held_import(std::string_view command, const InvokePayload& payload) {
  return read_arg<HeldImport>(command, "held", payload);
}

ArgResult<ExportOptions> ipc_arg_export_options(std::string_view command, const InvokePayload& payload) {
  return read_arg<ExportOptions>(command, "options", payload);
}

}  // namespace quillory
