// Body: a note's stored body as the store answers it: the sanitised html, the
// plain text derived from it, its word count, the SHA-256 of the plain text
// (64 lower-case hex digits), the picture hashes it refers to in body order,
// and those of them still awaited from another PC.
// JSON: {"noteId","html","plainText","wordCount","bodyHash","attachmentRefs",
// "expected"} compact; no member is optional.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json/json_writer.h"

namespace quillory {

struct Body {
  std::string note_id;
  std::string html;
  std::string plain_text;
  std::uint32_t word_count = 0;
  std::string body_hash;
  std::vector<std::string> attachment_refs;
  std::vector<std::string> expected;

  bool operator==(const Body&) const = default;
};

void json_write(JsonWriter& w, const Body& body);
[[nodiscard]] std::string export_body_write_json(const Body& body);

}  // namespace quillory
