#include "desktop/payloads/shared_records.h"

#include "core/json/json_record.h"
#include "desktop/payloads/wire_values.h"

namespace quillory {

namespace {

constexpr JsonRecordOptions kRefuseUnknown{.deny_unknown = true};

const JsonRecord<ThemeAuthor>& theme_author_record() {
  static const JsonRecord<ThemeAuthor> record(
      "ThemeAuthor",
      {
          json_field("name", &ThemeAuthor::name),
          json_field("email", &ThemeAuthor::email).omit_when_absent(),
          json_field("website", &ThemeAuthor::website).omit_when_absent(),
      },
      kRefuseUnknown);
  return record;
}

const JsonRecord<ThemeTokens>& theme_tokens_record() {
  static const JsonRecord<ThemeTokens> record("ThemeTokens",
                                              {
                                                  json_field("light", &ThemeTokens::light),
                                                  json_field("dark", &ThemeTokens::dark),
                                              },
                                              kRefuseUnknown);
  return record;
}

const JsonRecord<ThemeManifest>& theme_manifest_record() {
  static const JsonRecord<ThemeManifest> record(
      "ThemeManifest",
      {
          unsigned_field("schemaVersion", &ThemeManifest::schema_version),
          json_field("id", &ThemeManifest::id),
          json_field("name", &ThemeManifest::name),
          json_field("version", &ThemeManifest::version),
          json_field("author", &ThemeManifest::author),
          json_field("date", &ThemeManifest::date),
          json_field("description", &ThemeManifest::description),
          json_field("license", &ThemeManifest::license),
          json_field("tokens", &ThemeManifest::tokens),
      },
      kRefuseUnknown);
  return record;
}

const JsonRecord<HeldChunk>& held_chunk_record() {
  static const JsonRecord<HeldChunk> record("HeldChunk",
                                            {
                                                unsigned_field("first", &HeldChunk::first),
                                                unsigned_field("last", &HeldChunk::last),
                                                unsigned_field("fromLine", &HeldChunk::from_line),
                                                unsigned_field("toLine", &HeldChunk::to_line),
                                                json_field("skip", &HeldChunk::skip),
                                                json_field("vault", &HeldChunk::vault),
                                                json_field("importAnyway", &HeldChunk::import_anyway),
                                            },
                                            kRefuseUnknown);
  return record;
}

const JsonRecord<HeldFile>& held_file_record() {
  static const JsonRecord<HeldFile> record("HeldFile",
                                           {
                                               json_field("path", &HeldFile::path),
                                               json_field("mtime", &HeldFile::mtime),
                                               unsigned_field("size", &HeldFile::size),
                                               json_field("leftOut", &HeldFile::left_out),
                                               json_field("stackId", &HeldFile::stack_id),
                                               json_field("newStackName", &HeldFile::new_stack_name),
                                               json_field("chunks", &HeldFile::chunks),
                                           },
                                           kRefuseUnknown);
  return record;
}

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

JsonStatus json_read(const JsonView& v, ThemeAuthor& out) { return theme_author_record().read(v, out); }
JsonStatus json_read(const JsonView& v, ThemeTokens& out) { return theme_tokens_record().read(v, out); }
JsonStatus json_read(const JsonView& v, ThemeManifest& out) { return theme_manifest_record().read(v, out); }
JsonStatus json_read(const JsonView& v, HeldChunk& out) { return held_chunk_record().read(v, out); }
JsonStatus json_read(const JsonView& v, HeldFile& out) { return held_file_record().read(v, out); }
JsonStatus json_read(const JsonView& v, HeldImport& out) { return held_import_record().read(v, out); }

void json_write(JsonWriter& w, const ThemeAuthor& v) { theme_author_record().write(w, v); }
void json_write(JsonWriter& w, const ThemeTokens& v) { theme_tokens_record().write(w, v); }
void json_write(JsonWriter& w, const ThemeManifest& v) { theme_manifest_record().write(w, v); }
void json_write(JsonWriter& w, const HeldChunk& v) { held_chunk_record().write(w, v); }
void json_write(JsonWriter& w, const HeldFile& v) { held_file_record().write(w, v); }
void json_write(JsonWriter& w, const HeldImport& v) { held_import_record().write(w, v); }

}  // namespace quillory
