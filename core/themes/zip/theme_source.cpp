// The theme ZIP inspection, check by check in its fixed order.
#include "core/themes/zip/theme_source.h"

#include <memory>
#include <set>

#include <sys/stat.h>
#include <zip.h>

#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "core/themes/package/theme_folder_read.h"
#include "core/themes/package/theme_manifest_rules.h"
#include "core/themes/validate/theme_package_validate.h"
#include "core/themes/zip/zip_structure.h"

namespace quillory {
namespace {

// Used for names that are equal byte for byte and for data ranges that meet; the next sentence
// covers names that differ only in ASCII case.
constexpr std::string_view kDuplicatesOrOverlap = "The theme ZIP has duplicate or overlapping entries.";
constexpr std::string_view kNamesLinksEncrypted = "The theme ZIP contains duplicate names, links, or encrypted files.";

// Discarding closes the archive without writing anything back and releases the source it owns.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// The name compared for duplicates: ASCII lower case. A backslash stays
// itself, so such a name is refused by the path test with its own sentence.
std::string name_key(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = ascii_to_lower(c);
  return key;
}

// The upper 16 bits hold a Unix mode when they are not zero, whatever the host says: 040755 << 16
// gives 040755. Otherwise a DOS entry is mapped from its folder bit, so 0x10 gives 040000 and any
// other non-zero value 0100000. With nothing to go by there is no mode, and the mode tests are
// skipped.
std::optional<std::uint32_t> unix_mode(std::uint8_t host, std::uint32_t attributes) {
  if ((attributes >> 16) != 0) return attributes >> 16;
  if (host == ZIP_OPSYS_DOS && attributes != 0) return (attributes & 0x10) != 0 ? 0040000u : 0100000u;
  return std::nullopt;
}

// Up to limit + 1 bytes of the entry's data; none on a read failure. The
// buffer starts at the declared size (already within the limit) plus one
// byte and grows only for data that is longer than declared.
// The buffer is never zero-filled first: the reader writes every byte kept.
std::optional<std::string> read_entry(zip_file_t* file, std::size_t declared, std::size_t limit) {
  std::string out;
  std::size_t capacity = std::min(declared, limit) + 1;
  bool failed = false;
  for (;;) {
    std::size_t got = out.size();
    // Growing keeps the bytes already read, and got resumes behind them. The returned count
    // becomes the string's size, so unread space is never part of it.
    out.resize_and_overwrite(capacity, [&](char* data, std::size_t size) {
      while (got < size) {
        const zip_int64_t n = zip_fread(file, data + got, size - got);
        if (n < 0) failed = true;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      return got;
    });
    if (failed) return std::nullopt;
    // A buffer that was not filled means the data ended; more than limit bytes means it is too
    // long. A full buffer within the limit may have more to come. With 1000 declared the capacity
    // goes 1001, 2002, 4004 and so on, but never past limit + 1.
    if (out.size() < capacity || out.size() > limit) break;
    capacity = std::min(limit + 1, capacity * 2);
  }
  return out;
}

}  // namespace

Result<ThemePackage> theme_source_inspect(std::string_view zip) {
  if (zip.size() > kThemeZipMaxBytes) return fail(theme_refusal("The compressed theme ZIP exceeds 33 MB."));
  const auto end = zip_end_record_find(zip);
  if (!end) return fail(theme_refusal("The theme ZIP has no valid end record."));
  // The directory must end exactly where the end record starts, so bytes put in front of the
  // archive are refused: 7 extra bytes move the record but not the stored offset. The sum is made
  // in 64 bits so that it cannot wrap. The upper count of 132 fits 128 assets, theme.json,
  // theme.css and the two folder entries.
  if (end->disk != 0 || end->directory_disk != 0 || end->entries_on_disk != end->entries ||
      end->entries < kThemeZipMinEntries || end->entries > kThemeZipMaxEntries ||
      std::uint64_t{end->directory_offset} + end->directory_size != end->position) {
    return fail(theme_refusal("The theme ZIP is too large, uses multiple disks, or is not a portable ZIP."));
  }
  const auto directory = zip_directory_read(zip, *end);

  zip_error_t error;
  zip_error_init(&error);
  // The buffer is not copied, so the caller's bytes must outlive the archive.
  zip_source_t* source = zip_source_buffer_create(zip.data(), zip.size(), 0, &error);
  std::unique_ptr<zip_t, ZipCloser> archive(source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr);
  zip_error_fini(&error);
  if (!archive) {
    // libzip takes over the source only when the open succeeds; after a failure it is still ours
    // to free.
    if (source) zip_source_free(source);
    return fail(theme_refusal("The theme ZIP is damaged or unsupported."));
  }
  // The loop below uses one index for both this directory and libzip's, so the two readers must
  // agree on the number of entries.
  if (!directory || zip_get_num_entries(archive.get(), 0) != static_cast<zip_int64_t>(directory->size())) {
    return fail(theme_refusal("The theme ZIP is damaged or unsupported."));
  }
  std::set<std::string> exact;
  for (const auto& e : *directory) exact.insert(e.name);
  if (exact.size() < directory->size()) return fail(theme_refusal(kDuplicatesOrOverlap));

  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (const auto& e : *directory) {
    // An entry without data occupies no range and cannot overlap.
    if (e.compressed_size == 0) continue;
    const auto start = zip_data_start(zip, e);
    if (!start) return fail(theme_refusal("The theme ZIP is damaged."));
    const std::size_t stop = *start + e.compressed_size;
    for (const auto& [other_start, other_stop] : ranges) {
      // The comparison includes the ends, so 100 to 200 and 200 to 250 are refused too. In an
      // ordinary archive a local header lies between two entries' data, so their ranges never
      // touch.
      if (stop >= other_start && other_stop >= *start) return fail(theme_refusal(kDuplicatesOrOverlap));
    }
    ranges.emplace_back(*start, stop);
  }

  std::set<std::string> seen;
  std::map<std::string, std::string> stored;
  std::size_t used = 0;
  for (std::size_t i = 0; i < directory->size(); ++i) {
    const ZipDirectoryEntry& e = (*directory)[i];
    std::unique_ptr<zip_file_t, ZipFileCloser> file;
    // Any other method leaves the file null and shares the refusal below. An encrypted entry
    // normally ends there too, since opening it without a password fails.
    if (e.method == ZIP_CM_STORE || e.method == ZIP_CM_DEFLATE) file.reset(zip_fopen_index(archive.get(), i, 0));
    if (!file) return fail(theme_refusal("The theme ZIP contains an encrypted or unreadable file."));
    // Tested before the path rules, so THEME.CSS next to theme.css is reported as a duplicate and
    // not as an unexpected file.
    if (!seen.insert(name_key(e.name)).second) return fail(theme_refusal(kNamesLinksEncrypted));
    std::uint8_t host = 0;
    std::uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive.get(), i, 0, &host, &attributes) != 0) {
      return fail(theme_refusal("The theme ZIP is damaged or unsupported."));
    }
    const auto mode = unix_mode(host, attributes);
    // A symbolic link has type 0120000, which is 0xA000. A socket, 0xC000, lacks one of the two
    // bits and falls to the regular-file test.
    if ((mode && (*mode & 0xA000) == 0xA000) || (e.flags & 1) != 0) return fail(theme_refusal(kNamesLinksEncrypted));
    if (e.name.ends_with('/') || e.name.ends_with('\\')) {
      // The two known folders may be listed if they are empty; they are skipped and never reach
      // the package.
      if ((e.name == "fonts/" || e.name == "images/") && e.size == 0) continue;
      return fail(theme_refusal("The theme ZIP contains an unexpected folder."));
    }
    // A regular file's type is 0x8000, so none of these bits is set; folder, pipe, device and
    // socket types each set at least one.
    if (mode && (*mode & 0x7000) != 0) return fail(theme_refusal("The theme ZIP must contain regular files."));
    std::size_t limit = 0;
    if (e.name == "theme.css") {
      limit = kThemeMaxCssBytes;
    } else if (e.name == "theme.json") {
      limit = kThemeMaxManifestBytes;
    } else if (!theme_asset_name_is_valid(e.name)) {
      return fail(theme_refusal("The theme ZIP contains an unsafe path or unexpected file."));
    } else {
      limit = e.name.ends_with(".woff2") ? kThemeMaxFontBytes : kThemeMaxPictureBytes;
    }
    // The entry's own limit shrinks to the room left in the whole package: with 30 MiB used, a
    // picture gets at most 2 MiB.
    limit = std::min(limit, used >= kThemeMaxExpandedBytes ? 0 : kThemeMaxExpandedBytes - used);
    if (e.size > limit) return fail(theme_refusal("A theme ZIP entry exceeds its size limit."));
    auto bytes = read_entry(file.get(), e.size, limit);
    if (!bytes) return fail(theme_refusal("A theme ZIP file is damaged."));
    // Data shorter than declared is refused as well as longer data.
    if (bytes->size() > limit || bytes->size() != e.size) {
      return fail(theme_refusal("A theme ZIP entry exceeds its declared size."));
    }
    used += bytes->size();
    stored.emplace(e.name, std::move(*bytes));
  }

  ThemePackage package;
  // Taking the two fixed files out leaves exactly the assets in the map. The manifest is parsed
  // before the sheet is looked for, so a bad manifest is reported ahead of a missing theme.css.
  auto manifest = stored.extract("theme.json");
  if (!manifest) return fail(theme_refusal("The ZIP has no theme.json."));
  QUILLORY_TRY_ASSIGN(package.manifest, theme_manifest_parse(manifest.mapped()));
  auto css = stored.extract("theme.css");
  if (!css) return fail(theme_refusal("The ZIP has no theme.css."));
  if (!text_utf8_valid(css.mapped())) return fail(theme_refusal("theme.css is not UTF-8 text."));
  package.css = std::move(css.mapped());
  package.assets = std::move(stored);
  QUILLORY_TRY(theme_package_validate(package));
  return package;
}

Result<ThemePackage> theme_source_open(const std::filesystem::path& path) {
  struct stat st {};
  // lstat does not follow links, so a link to a folder is not taken for a folder and goes to the
  // file reader.
  if (::lstat(path.c_str(), &st) != 0) return fail(theme_refusal("The theme source could not be read."));
  if (!S_ISDIR(st.st_mode)) {
    // The inspection ends with the validation.
    QUILLORY_TRY_ASSIGN(const std::string bytes, theme_package_file_read(path, kThemeZipMaxBytes));
    return theme_source_inspect(bytes);
  }
  QUILLORY_TRY_ASSIGN(ThemePackage package, theme_folder_read(path));
  QUILLORY_TRY(theme_package_validate(package));
  return package;
}

}  // namespace quillory
