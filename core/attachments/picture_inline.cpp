// Inlining pictures as data URLs for sealing, and storing them back.
#include "core/attachments/picture_inline.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "core/attachments/attachment_files.h"
#include "core/attachments/attachment_store.h"
#include "core/attachments/base64.h"
#include "core/attachments/picture_type.h"
#include "core/body/html_parse.h"
#include "core/body/node.h"
#include "core/body/serialize.h"
#include "core/time/time.h"

namespace quillory {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kScheme = "attachment://";

// The three outcomes lead to different ends when sealing: `missing` leaves the reference in place,
// `failed` stops the whole rewrite.
enum class ReadOutcome { read, missing, failed };

// The whole file; `missing` only when it is not there at all.
ReadOutcome read_file(const fs::path& path, std::vector<std::uint8_t>& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadOutcome::missing : ReadOutcome::failed;
  std::uint8_t buf[65536];
  ReadOutcome outcome = ReadOutcome::read;
  while (true) {
    // One read may return less than the buffer holds, so only 0 marks the end of the file. A
    // directory can be opened but fails here, and so counts as `failed`.
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the call before any data arrived; nothing is lost by asking again.
      if (errno == EINTR) continue;
      outcome = ReadOutcome::failed;
      break;
    }
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  // After `failed`, `out` may hold the part read so far and must not be used.
  return outcome;
}

void add_once(std::vector<std::string>& list, const std::string& hash) {
  if (std::ranges::find(list, hash) == list.end()) list.push_back(hash);
}

bool ascii_space(char c) { return c == ' ' || c == '\v' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

Result<std::string> body_rewrite_picture_sources(std::string_view html, const PictureSourceRewrite& rewrite) {
  auto doc = html_parse_fragment(html, /*secret=*/true);
  // Depth first, in document order, without recursion: bodies can nest deeply.
  std::vector<Node*> stack{doc->root()};
  while (!stack.empty()) {
    Node* node = stack.back();
    stack.pop_back();
    if (node->is("img")) {
      for (auto& attr : node->attributes) {
        if (attr.name != "src") continue;
        QUILLORY_TRY_ASSIGN(auto replaced, rewrite(attr.value));
        if (replaced) {
          // Assigning may free or reuse the old buffer with the decrypted text still in it, so it
          // is wiped first.
          secure_wipe(attr.value);
          attr.value = std::move(*replaced);
        }
      }
    }
    // Pushed last to first, so that the first child is popped next and its whole subtree is
    // visited before its siblings. Text nodes are skipped, as they cannot be or contain an img.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
      if ((*it)->is_element()) stack.push_back(*it);
    }
  }
  return body_serialize_html(*doc->root());
}

Result<InlinedPictures> note_pictures_inline(Connection& conn, const fs::path& data_dir, std::string_view html) {
  const fs::path dir = attachments_dir_of(data_dir);
  InlinedPictures out;
  auto rewritten = body_rewrite_picture_sources(html, [&](std::string_view src) -> Result<std::optional<std::string>> {
    if (!src.starts_with(kScheme)) return std::nullopt;
    const std::string hash(src.substr(kScheme.size()));
    // Checked before the hash reaches the database or becomes part of a file path. A malformed
    // hash is left alone and not reported as missing.
    if (!attachment_hash_valid(hash)) return std::nullopt;
    QUILLORY_TRY_ASSIGN(auto row, attachment_get(conn, hash));
    std::vector<std::uint8_t> bytes;
    // Starting from `missing` makes a hash without a row end the same way as a row without a file.
    ReadOutcome outcome = ReadOutcome::missing;
    if (row) {
      QUILLORY_TRY_ASSIGN(auto file, attachment_file_path(dir, hash));
      outcome = read_file(file, bytes);
      if (outcome == ReadOutcome::failed) return fail(CoreError(ErrorCode::attachment_in_use));
    }
    if (outcome == ReadOutcome::missing) {
      add_once(out.missing, hash);
      return std::nullopt;
    }
    // Only the list is free of repeats: a picture used twice is read twice and its data URL is
    // written at both places.
    add_once(out.inlined, hash);
    std::string data = "data:" + row->mime + ";base64,";
    base64_encode_into(bytes, data);
    return data;
  });
  if (!rewritten) return fail(std::move(rewritten.error()));
  out.html = std::move(*rewritten);
  return out;
}

Result<std::string> note_pictures_extract(Connection& conn, const fs::path& data_dir, std::string_view html,
                                          std::vector<fs::path>& written) {
  // Taken once, so all pictures stored by one call carry the same time.
  const Timestamp now = time_now_ms();
  return body_rewrite_picture_sources(html, [&](std::string_view src) -> Result<std::optional<std::string>> {
    if (!src.starts_with("data:")) return std::nullopt;
    static constexpr std::string_view kMarker = ";base64,";
    // The text between "data:" and the marker is ignored, so a wrong or odd MIME type there does
    // not prevent storing. The match is case-sensitive.
    const auto marker = src.find(kMarker);
    if (marker == std::string_view::npos) return std::nullopt;
    std::string payload;
    // Base64 in HTML may be broken over lines; the whitespace is dropped before decoding.
    for (char c : src.substr(marker + kMarker.size())) {
      if (!ascii_space(c)) payload.push_back(c);
    }
    auto bytes = base64_decode(payload);
    if (!bytes) return std::nullopt;
    auto stored = attachment_store_bytes(conn, data_dir, *bytes, now, written);
    if (!stored) {
      // invalid_input means the store does not take these bytes as a picture, which concerns this
      // source alone. Any other error ends the walk, so the caller gets no HTML with only some
      // sources replaced.
      if (stored.error().code() == ErrorCode::invalid_input) return std::nullopt;
      return fail(std::move(stored.error()));
    }
    // Runs after storing because it finds the picture by the hash the store returned.
    QUILLORY_TRY(attachment_mark_in_sealed_note(conn, stored->hash));
    return std::string(kScheme) + stored->hash;
  });
}

}  // namespace quillory
