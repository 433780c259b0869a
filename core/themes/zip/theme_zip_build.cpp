// The export ZIP through libzip, written into a memory source.
#include "core/themes/zip/theme_zip_build.h"

#include <memory>
#include <utility>
#include <vector>

#include <zip.h>

#include "core/themes/package/theme_folder_fd.h"
#include "core/themes/validate/theme_package_validate.h"
#include "core/themes/zip/theme_source.h"

namespace quillory {
namespace {

// A DOS date keeps the years since 1980 from bit 9, the month from bit 5 and the day below: 0, 1
// and 1 give 33. A constant date keeps repeated exports identical.
constexpr zip_uint16_t kDosDate1980 = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
// The mode sits in the upper 16 bits, where the inspection looks for it, and its type bits mark a
// regular file.
constexpr zip_uint32_t kRegularFile0644 = 0100644u << 16;

// Drops one reference; the source goes away with its last one.
struct SourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};
struct ZipDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};

}  // namespace

Result<std::string> theme_zip_build(const ThemePackage& package) {
  QUILLORY_TRY(theme_package_validate(package));
  const std::string manifest = theme_manifest_write_json(package.manifest);
  if (manifest.empty()) return fail(theme_refusal("theme.json could not be encoded."));
  // These are views, not copies. libzip reads the data only at zip_close, so the manifest string
  // and the package must stay alive and unchanged until then. The fixed order, with assets by
  // name, also makes the output repeatable.
  std::vector<std::pair<std::string_view, std::string_view>> entries = {{"theme.json", manifest},
                                                                        {"theme.css", package.css}};
  for (const auto& [name, bytes] : package.assets) entries.emplace_back(name, bytes);

  zip_error_t error;
  zip_error_init(&error);
  // Declared before the archive, so it is destroyed after it on every return.
  std::unique_ptr<zip_source_t, SourceFree> target(zip_source_buffer_create(nullptr, 0, 0, &error));
  std::unique_ptr<zip_t, ZipDiscard> archive;
  if (target) {
    // The opened archive owns one reference and gives it up when closed; this second one keeps the
    // written bytes readable afterwards.
    zip_source_keep(target.get());
    archive.reset(zip_open_from_source(target.get(), ZIP_TRUNCATE, &error));
  }
  zip_error_fini(&error);
  if (!archive) return fail(theme_refusal("The theme ZIP could not be created."));

  for (const auto& [name, bytes] : entries) {
    zip_source_t* data = zip_source_buffer(archive.get(), bytes.data(), bytes.size(), 0);
    if (data == nullptr) return fail(theme_refusal("The theme ZIP could not be written."));
    // The temporary string supplies the terminating NUL that a view does not promise. Once added,
    // the data source belongs to the archive; only a failed add leaves it to be freed here.
    const zip_int64_t index = zip_file_add(archive.get(), std::string(name).c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(data);
      return fail(theme_refusal("The theme ZIP could not be created."));
    }
    const auto i = static_cast<zip_uint64_t>(index);
    // The last 0 is the compression level and selects the default.
    if (zip_set_file_compression(archive.get(), i, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_dostime(archive.get(), i, 0, kDosDate1980, 0) != 0 ||
        zip_file_set_external_attributes(archive.get(), i, 0, ZIP_OPSYS_UNIX, kRegularFile0644) != 0) {
      return fail(theme_refusal("The theme ZIP could not be written."));
    }
  }
  // zip_close writes the archive into the kept memory source and frees the
  // archive on success; on failure the archive is still ours to discard.
  if (zip_close(archive.get()) != 0) return fail(theme_refusal("The theme ZIP could not be completed."));
  (void)archive.release();

  zip_stat_t st;
  zip_stat_init(&st);
  // The finished size is known only after the close, and a source must be opened before it can be
  // read.
  if (zip_source_stat(target.get(), &st) != 0 || zip_source_open(target.get()) != 0) {
    return fail(theme_refusal("The theme ZIP could not be completed."));
  }
  std::string bytes(static_cast<std::size_t>(st.size), '\0');
  const zip_int64_t read = zip_source_read(target.get(), bytes.data(), bytes.size());
  zip_source_close(target.get());
  // A single read has to deliver the whole archive; fewer bytes count as a failure, so no cut
  // archive is returned.
  if (read < 0 || static_cast<std::size_t>(read) != bytes.size()) {
    return fail(theme_refusal("The theme ZIP could not be completed."));
  }
  // The inspection has the same limit, so a larger export could not be imported again.
  if (bytes.size() > kThemeZipMaxBytes) return fail(theme_refusal("The compressed theme ZIP exceeds its size limit."));
  return bytes;
}

}  // namespace quillory
