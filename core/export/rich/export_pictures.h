// The pictures an export carries and the bodies prepared around them.
//
// Every picture is checked before it goes out: at most 26,214,400 bytes, a
// PNG, JPEG, GIF or WebP by its leading bytes, and (when loaded from the
// store) bytes whose SHA-256 is the id they are filed under. Pictures of a
// sealed note arrive inline as data URIs and are taken into the map. A
// prepared body is the export sanitiser's HTML with every picture pointing
// at its bytes (a data URI) or at its file inside the bundle, and every link
// opened without referrer. Every picture problem is the one sentence
// kExportPictureProblem. Picture bytes are zeroed whenever they are released.
// No shared state; any thread (store reads take the connection lock).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/body/node.h"
#include "core/crypto/secret_bytes.h"
#include "core/errors/errors.h"
#include "core/store/store.h"

namespace quillory {

inline constexpr std::string_view kExportPictureProblem = "The export contains an unavailable or damaged picture.";
inline constexpr std::size_t kExportDataUriMaxBase64 = 52'428'800;

struct ExportPicture {
  std::string mime;   // "image/png", "image/jpeg", "image/gif" or "image/webp"
  SecretBytes bytes;  // zeroed when released or replaced
};

// Picture id (64 lower-case hex digits) to picture, in byte order of the id.
using ExportPictureMap = std::map<std::string, ExportPicture, std::less<>>;

struct VerifiedPicture {
  std::string id;
  ExportPicture picture;
};

// `invalid_input` kExportPictureProblem for a picture too large, of no known
// type, or (with `expected_id`) whose digest is another id.
[[nodiscard]] Result<VerifiedPicture> rich_export_picture_verify(SecretBytes bytes,
                                                                 std::optional<std::string_view> expected_id);

// Loads each id of `load` that `skip` does not hold into the map (replacing
// an earlier entry). The lookup's own failures pass through; file errors are
// `io`.
[[nodiscard]] Status rich_export_load_pictures(const Store& store, std::span<const std::string> load,
                                               std::span<const std::string> skip, ExportPictureMap& pictures);

// Takes a base64 data URI's picture into the map; "attachment://" and its id.
[[nodiscard]] Result<std::string> rich_export_picture_from_data_uri(std::string_view src,
                                                                    ExportPictureMap& pictures);

// The source to write for "attachment://{id}": a data URI when `inline_pictures`,
// else "attachments/{id}".
[[nodiscard]] Result<std::string> rich_export_picture_src(std::string_view src, const ExportPictureMap& pictures,
                                                          bool inline_pictures);

[[nodiscard]] bool rich_export_has_picture(const ExportPictureMap& pictures, std::string_view id);

// A prepared body: its HTML and the tree it was written from, both zeroed
// when dropped.
struct ExportPreparedBody {
  std::string html;
  std::unique_ptr<Document> document;
  Node* root = nullptr;

  ExportPreparedBody() = default;
  ExportPreparedBody(ExportPreparedBody&&) = default;
  ExportPreparedBody& operator=(ExportPreparedBody&&) = default;
  ~ExportPreparedBody();
};

[[nodiscard]] Result<ExportPreparedBody> rich_export_prepare_tree(const ExportPictureMap& pictures, std::string_view html,
                                                            bool inline_pictures);

// The prepared HTML alone.
[[nodiscard]] Result<std::string> rich_export_prepare_body(const ExportPictureMap& pictures, std::string_view html,
                                                           bool inline_pictures);

}  // namespace quillory
