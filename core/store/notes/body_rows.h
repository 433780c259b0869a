// The bodies table as the note operations use it: writing a prepared body's
// row (and linking the stored pictures it refers to), reading stored rows
// back for loading, the stored html of one note, and what the store knows of
// a picture a body refers to.
//
// Preparing a body happens above the store (core/notes/prepared_body.h); these
// take its columns as they are. Bodies: the caller's connection inside the
// caller's transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// The columns of a prepared body, viewed.
struct BodyRowValues {
  std::string_view html;
  std::string_view plain_text;
  std::uint64_t word_count = 0;
  std::string_view body_hash;
  std::span<const std::string> attachment_refs;
};

// Inserts or replaces the body row (a replaced row keeps its Claude-visible
// text but marks it out of date) and links the stored pictures it refers to.
[[nodiscard]] Status body_row_upsert(Connection& conn, std::string_view note_id, const BodyRowValues& body);

// A body row as read. The derived columns are read leniently: they only
// serve to answer a body already known to be in stored form.
struct StoredBody {
  std::string note_id;
  std::string html;
  std::optional<std::string> plain_text;
  std::optional<std::int64_t> word_count;
  std::optional<std::string> body_hash;
};

// The body rows of those notes that have one, in one statement (the caller
// keeps the list short enough to bind).
[[nodiscard]] Result<std::vector<StoredBody>> body_rows_read(Connection& conn, std::span<const std::string> note_ids);

// The note's stored html as the body row holds it, unprepared; the caller
// decides what a missing row means. Reads only, so a store read will do.
[[nodiscard]] SqlResult<std::string> store_body_html(Connection& conn, std::string_view note_id);

// What the store knows of a picture a body refers to.
enum class BodyPictureStatus {
  unknown,   // neither stored nor announced
  stored,    // a picture row exists
  expected,  // sync announced it and its file is on the way
};

[[nodiscard]] SqlResult<BodyPictureStatus> body_picture_status(Connection& conn, std::string_view hash);

}  // namespace quillory
