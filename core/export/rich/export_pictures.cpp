/*
 * Keeps a map of checked pictures and rewrites note bodies to show them. Pictures come from store
 * files or from data URIs, and both ways lead through rich_export_picture_verify, which names them
 * by the SHA-256 of their bytes, so equal pictures share one entry. rich_export_prepare_tree then
 * sanitises a body against that map, repoints its pictures, marks its links and serialises the
 * tree. The map therefore has to be filled before a body is prepared.
 */
#include "core/export/rich/export_pictures.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/attachments/attachment_transactions.h"
#include "core/attachments/base64.h"
#include "core/attachments/picture_type.h"
#include "core/body/sanitize.h"
#include "core/body/serialize.h"
#include "core/io/fd_read.h"
#include "core/io/unique_fd.h"

namespace quillory {
namespace {

constexpr std::string_view kAttachmentPrefix = "attachment://";

CoreError picture_problem() { return CoreError::invalid_input(std::string(kExportPictureProblem)); }

// emplace alone would leave an existing entry unchanged, so one that is found is replaced in
// place.
void put(ExportPictureMap& pictures, VerifiedPicture picture) {
  auto found = pictures.find(picture.id);
  if (found != pictures.end()) {
    found->second = std::move(picture.picture);  // the old bytes are zeroed by the move
  } else {
    pictures.emplace(std::move(picture.id), std::move(picture.picture));
  }
}

Result<SecretBytes> read_capped(const std::filesystem::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) return fail(CoreError::io(IoError::from_errno(errno, "open picture")));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(CoreError::io(IoError::from_errno(errno, "stat picture")));
  std::vector<std::uint8_t> bytes;
  // The size is only a hint for the read, with a negative value taken as 0; kAttachmentMaxBytes is
  // passed separately as the cap.
  const auto hint = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
  // Ends other than `failed` pass on what was read; size, type and digest are judged by
  // rich_export_picture_verify.
  const FdReadEnd end = fd_read_all(fd.get(), hint, kAttachmentMaxBytes, bytes);
  if (end == FdReadEnd::failed) {
    // Saved first, because a later call may change errno before the error is built.
    const int err = errno;
    secret_wipe(bytes.data(), bytes.capacity());
    return fail(CoreError::io(IoError::from_errno(err, "read picture")));
  }
  SecretBytes out{std::span<const std::uint8_t>(bytes)};
  // Wipes the whole capacity, not just the size, as SecretBytes was given a copy and this buffer
  // is about to be freed.
  secret_wipe(bytes.data(), bytes.capacity());
  return out;
}

}  // namespace

ExportPreparedBody::~ExportPreparedBody() { secret_wipe(html); }

Result<VerifiedPicture> rich_export_picture_verify(SecretBytes bytes, std::optional<std::string_view> expected_id) {
  if (bytes.size() > kAttachmentMaxBytes) return fail(picture_problem());
  const auto mime = image_mime_sniff(bytes.span());
  if (!mime) return fail(picture_problem());
  // The id comes from the bytes themselves; an expected id is only compared with it and never
  // adopted.
  std::string id = sha256_hex(bytes.span());
  if (expected_id && *expected_id != id) return fail(picture_problem());
  return VerifiedPicture{std::move(id), ExportPicture{std::string(*mime), std::move(bytes)}};
}

Status rich_export_load_pictures(const Store& store, std::span<const std::string> load,
                                 std::span<const std::string> skip, ExportPictureMap& pictures) {
  for (const std::string& id : load) {
    if (std::find(skip.begin(), skip.end(), id) != skip.end()) continue;
    auto resolved = attachment_resolve(store, id);
    if (!resolved) return fail(std::move(resolved.error()));
    auto bytes = read_capped(resolved->file);
    if (!bytes) return fail(std::move(bytes.error()));
    // Passing the id makes a file whose contents no longer match its name fail the load. Pictures
    // loaded before the failure stay in the map.
    auto verified = rich_export_picture_verify(std::move(*bytes), id);
    if (!verified) return fail(std::move(verified.error()));
    put(pictures, std::move(*verified));
  }
  return {};
}

Result<std::string> rich_export_picture_from_data_uri(std::string_view src, ExportPictureMap& pictures) {
  if (!src.starts_with("data:")) return fail(picture_problem());
  // The search starts after the 5 characters of "data:", and whatever stands before the marker is
  // ignored, so a declared type has no effect. In "data:;base64,AAAA" the marker is at 5 and the
  // text begins at 5 + 8 = 13.
  const std::size_t marker = src.find(";base64,", 5);
  if (marker == std::string_view::npos) return fail(picture_problem());
  const std::string_view text = src.substr(marker + 8);
  // Measured on the encoded text, so an oversized picture is refused before any decoding.
  if (text.size() > kExportDataUriMaxBase64) return fail(picture_problem());
  auto decoded = base64_decode(text);
  if (!decoded) return fail(picture_problem());
  SecretBytes bytes{std::span<const std::uint8_t>(*decoded)};
  secret_wipe(decoded->data(), decoded->capacity());
  auto verified = rich_export_picture_verify(std::move(bytes), std::nullopt);
  if (!verified) return fail(picture_problem());
  // Read before `put`, which moves the id away.
  std::string out = std::string(kAttachmentPrefix) + verified->id;
  put(pictures, std::move(*verified));
  return out;
}

Result<std::string> rich_export_picture_src(std::string_view src, const ExportPictureMap& pictures,
                                            bool inline_pictures) {
  if (!src.starts_with(kAttachmentPrefix)) return fail(picture_problem());
  const std::string_view id = src.substr(kAttachmentPrefix.size());
  // The map's std::less<> lets a string_view be looked up without building a string.
  const auto found = pictures.find(id);
  if (found == pictures.end()) return fail(picture_problem());
  if (!inline_pictures) return "attachments/" + found->first;
  std::string out = "data:" + found->second.mime + ";base64,";
  base64_encode_into(found->second.bytes.span(), out);
  return out;
}

bool rich_export_has_picture(const ExportPictureMap& pictures, std::string_view id) {
  return pictures.contains(id);
}

Result<ExportPreparedBody> rich_export_prepare_tree(const ExportPictureMap& pictures, std::string_view html,
                                              bool inline_pictures) {
  SanitizedBody clean = body_sanitize(
      html, [&](std::string_view id) { return rich_export_has_picture(pictures, id); }, SanitizeOptions{.secret = true});
  // Only the tree is used from here on; this HTML still carries the old picture sources.
  secret_wipe(clean.html);
  // An explicit stack instead of recursion, so deep nesting does not use up the call stack.
  // Visiting order does not matter, as each node is changed on its own.
  std::vector<Node*> stack{clean.root};
  while (!stack.empty()) {
    Node* node = stack.back();
    stack.pop_back();
    if (node->is("img")) {
      auto src = std::find_if(node->attributes.begin(), node->attributes.end(),
                              [](const Attribute& a) { return a.name == "src"; });
      if (src != node->attributes.end()) {
        auto rewritten = rich_export_picture_src(src->value, pictures, inline_pictures);
        if (!rewritten) return fail(std::move(rewritten.error()));
        // Wiped before the assignment, which could otherwise release the old text uncleared.
        secret_wipe(src->value);
        src->value = std::move(*rewritten);
      }
    } else if (node->is("a") && !node->attributes.empty()) {
      // In front of the others, so it is the one a reader takes.
      node->attributes.insert(node->attributes.begin(), Attribute{"rel", "noopener noreferrer"});
    }
    for (Node* child : node->children) {
      if (child->is_element()) stack.push_back(child);
    }
  }
  ExportPreparedBody out;
  out.html = body_serialize_html(*clean.root, true, true);
  // A raw pointer into the tree. Moving the unique_ptr does not move the Document, so `root` holds
  // for as long as `document` is kept.
  out.root = clean.root;
  out.document = std::move(clean.document);
  return out;
}

Result<std::string> rich_export_prepare_body(const ExportPictureMap& pictures, std::string_view html,
                                             bool inline_pictures) {
  auto prepared = rich_export_prepare_tree(pictures, html, inline_pictures);
  if (!prepared) return fail(std::move(prepared.error()));
  // Only the HTML leaves; the tree goes with `prepared`, so no pointer into it escapes.
  return std::move(prepared->html);
}

}  // namespace quillory
