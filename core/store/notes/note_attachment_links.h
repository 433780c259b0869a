// The picture links of table note_attachments (note N shows picture H) that
// change outside a body write: a sealed note keeping only the links of
// pictures still to arrive, a deleted picture losing its links, the sweep of
// links no body lists any more, and a picture that arrives late being linked
// to the bodies that wait for it.
//
// Each is a body: it runs on the caller's connection inside the caller's
// write transaction.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// Removes the note's links except those to the `kept` pictures.
[[nodiscard]] Status note_attachments_unlink_except(Connection& conn, std::string_view note_id,
                                                    std::span<const std::string> kept);

// Removes every link to the picture, whichever note holds it.
[[nodiscard]] Status note_attachments_unlink_picture(Connection& conn, std::string_view hash);

// Removes the links of notes whose body holds valid JSON picture references
// that no longer list the linked picture; answers how many went. Notes with
// no such body (a sealed note has none) keep theirs.
[[nodiscard]] Result<std::int64_t> note_attachments_unlink_unreferenced(Connection& conn);

// Links the picture to every note whose body's picture references name it
// (links already there stay as they are).
[[nodiscard]] Status note_attachments_link_referring_bodies(Connection& conn, std::string_view hash);

}  // namespace quillory
