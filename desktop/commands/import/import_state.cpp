/*
 * Keeps the held import answers in a JSON file between runs and reads them back. Writing goes to a
 * temporary file that then replaces the kept one, so a failed write leaves the earlier answers in
 * place. Reading gives nothing for a file that is missing, too large, malformed or out of bounds.
 * The bounds are not checked when writing, so callers must do that first or the answers will not
 * be read back.
 */
#include "desktop/commands/import/import_state.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "core/json/json_read.h"
#include "core/json/json_writer.h"

namespace quillory::desktop {

namespace {

constexpr std::size_t kMostFiles = 500;
constexpr std::size_t kMostChunkAnswers = 100'000;
constexpr std::size_t kMostTextBytes = 4096;
// Well above what the bounds above allow, so a kept file is read whole.
constexpr std::uintmax_t kMostKeptBytes = 64 * 1024 * 1024;

// Counts bytes, not characters; an absent text passes.
bool too_long(const std::optional<std::string>& text) { return text && text->size() > kMostTextBytes; }

}  // namespace

bool held_import_within_bounds(const HeldImport& held) {
  if (held.files.size() > kMostFiles) return false;
  std::size_t answers = 0;
  for (const HeldFile& f : held.files) answers += f.chunks.size();
  if (answers > kMostChunkAnswers) return false;
  for (const HeldFile& f : held.files) {
    if (f.path.size() > kMostTextBytes || too_long(f.stack_id) || too_long(f.new_stack_name)) return false;
  }
  return true;
}

std::expected<void, std::string> held_import_keep(const std::filesystem::path& file,
                                                  const std::optional<HeldImport>& held) {
  std::error_code ec;
  // Removing a file that does not exist sets no error, so clearing twice succeeds.
  if (!held || held->files.empty()) {
    std::filesystem::remove(file, ec);
    if (ec) return std::unexpected("the kept answers could not be removed: " + ec.message());
    return {};
  }
  // The temporary file sits in the same folder because a rename cannot cross file systems.
  const auto temp = file.parent_path() / (file.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    ::chmod(temp.c_str(), S_IRUSR | S_IWUSR);
    out << json_to_string(*held);
    // Flushing brings out buffered write errors, such as a full disk, before the check below; in
    // the destructor they would go unseen.
    out.flush();
    if (!out) {
      std::filesystem::remove(temp, ec);
      return std::unexpected("the answers could not be written to " + temp.string());
    }
  }
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return std::unexpected("the kept answers could not be replaced: " + ec.message());
  }
  return {};
}

std::optional<HeldImport> held_import_kept(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || size > kMostKeptBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A failed open sets failbit without eofbit and is caught here.
  if (!in.good() && !in.eof()) return std::nullopt;
  auto held = json_parse<HeldImport>(text);
  if (!held || held->files.empty() || !held_import_within_bounds(*held)) return std::nullopt;
  return std::move(*held);
}

}  // namespace quillory::desktop
