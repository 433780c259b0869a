// Pictures of a note that enters or leaves the Vault.
//
// A sealed note has no body row and no files of its own: before sealing, each
// "attachment://H" picture source in its HTML becomes a "data:" URL carrying
// the picture's bytes in standard Base64, so the pictures travel inside the
// encrypted body; when the note leaves the Vault, each Base64 data URL is
// stored as a picture again and pointed at by hash. The HTML is parsed and
// serialised by the body module as a fragment in a div; both directions work
// on decrypted text, so the parse wipes its buffers when it is done.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// Asked once per `src` attribute of each img element, in document order: a
// text replaces the value, nothing leaves it, an error stops the walk.
using PictureSourceRewrite = std::function<Result<std::optional<std::string>>(std::string_view src)>;

// The HTML serialised again (also when nothing changed), or the callback's error.
[[nodiscard]] Result<std::string> body_rewrite_picture_sources(std::string_view html,
                                                               const PictureSourceRewrite& rewrite);

struct InlinedPictures {
  std::string html;
  std::vector<std::string> inlined;  // hashes inlined, first sight order, each once
  std::vector<std::string> missing;  // hashes with no row or no file here, each once
};

// Replaces each "attachment://H" source with the picture's data URL. A
// picture's file that exists but cannot be read is `attachment_in_use`.
[[nodiscard]] Result<InlinedPictures> note_pictures_inline(Connection& conn, const std::filesystem::path& data_dir,
                                                           std::string_view html);

// Stores each Base64 data URL as a picture (flagged as having been in a sealed
// note) and points the source at it. A source that does not decode or is no
// picture the store takes is left as it is. Each file written is appended to
// `written`, for the caller to remove should its transaction fail.
[[nodiscard]] Result<std::string> note_pictures_extract(Connection& conn, const std::filesystem::path& data_dir,
                                                        std::string_view html,
                                                        std::vector<std::filesystem::path>& written);

}  // namespace quillory
