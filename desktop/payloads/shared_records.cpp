/*
 * Maps the held import records to and from JSON. Each type has one field table, built on first
 * use, and both json_read and json_write go through it, so the two directions share the same key
 * names and order. Renaming a key here therefore changes what is written and also makes text with
 * the old key unreadable.
 */
#include "desktop/payloads/shared_records.h"

#include "core/json/json_record.h"

namespace quillory {

namespace {

// Makes a reader fail on a key it does not know instead of skipping it, so a misspelt or outdated
// key is reported and not silently lost. The three tables below pass it as their last argument.
constexpr JsonRecordOptions kRefuseUnknown{.deny_unknown = true};

// No entry is defaulted, so the array form needs all seven values in this order. `first` and
// `last`, like `fromLine` and `toLine`, sit side by side, and swapping a pair would change the
// meaning of arrays without any error if their kinds match.
const JsonRecord<HeldChunk>& held_chunk_record() {
  static const JsonRecord<HeldChunk> record("HeldChunk",
                                            {
                                                json_field("first", &HeldChunk::first),
                                                json_field("last", &HeldChunk::last),
                                                json_field("fromLine", &HeldChunk::from_line),
                                                json_field("toLine", &HeldChunk::to_line),
                                                json_field("skip", &HeldChunk::skip),
                                                json_field("vault", &HeldChunk::vault),
                                                json_field("importAnyway", &HeldChunk::import_anyway),
                                            },
                                            kRefuseUnknown);
  return record;
}

// The strings are the JSON names and differ from the C++ members where these have several words,
// as with `leftOut` and left_out. They must stay in step with whoever produces or reads this JSON.
const JsonRecord<HeldFile>& held_file_record() {
  static const JsonRecord<HeldFile> record("HeldFile",
                                           {
                                               json_field("path", &HeldFile::path),
                                               json_field("mtime", &HeldFile::mtime),
                                               json_field("size", &HeldFile::size),
                                               json_field("leftOut", &HeldFile::left_out),
                                               json_field("stackId", &HeldFile::stack_id),
                                               json_field("newStackName", &HeldFile::new_stack_name),
                                               json_field("chunks", &HeldFile::chunks),
                                           },
                                           kRefuseUnknown);
  return record;
}

// The outermost of the three records: an array form has exactly two values, `newestAtTop` and then
// `files`.
const JsonRecord<HeldImport>& held_import_record() {
  static const JsonRecord<HeldImport> record("HeldImport",
                                             {
                                                 json_field("newestAtTop", &HeldImport::newest_at_top),
                                                 json_field("files", &HeldImport::files),
                                             },
                                             kRefuseUnknown);
  return record;
}

}  // namespace

JsonStatus json_read(const JsonView& v, HeldChunk& out) { return held_chunk_record().read(v, out); }
JsonStatus json_read(const JsonView& v, HeldFile& out) { return held_file_record().read(v, out); }
JsonStatus json_read(const JsonView& v, HeldImport& out) { return held_import_record().read(v, out); }

// Writing takes the record as const and uses the table that reads it, so a field added to the
// table is both written and read without a change here.
void json_write(JsonWriter& w, const HeldChunk& v) { held_chunk_record().write(w, v); }
void json_write(JsonWriter& w, const HeldFile& v) { held_file_record().write(w, v); }
void json_write(JsonWriter& w, const HeldImport& v) { held_import_record().write(w, v); }

}  // namespace quillory
