// The one body policy: every body that is stored, synced, exported, sealed or
// shown to Claude goes through body_sanitize.
//
// A run parses the text as a fragment, keeps the 28 allowed elements (others
// give way to their children; comments go), keeps class and style everywhere
// and a few attributes per element, lets URL attributes through only when
// they parse as absolute http, https, mailto or attachment URLs, and runs
// every survivor through body_attribute_filter. Inside SVG or MathML content
// and inside templates no element is kept, only text. The cleaned markup is parsed
// again, pictures are kept only when they name a picture id the caller's
// rule accepts and inputs only when they are checkboxes, and the result is
// serialised. The result is a fixed point: sanitising it again gives it back
// unchanged. Runs never fail and never recurse; any thread may sanitise, and
// several at once (the policy is built once and then only read).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/body/node.h"

namespace quillory {

// The caller's picture rule: given a picture id (64 lower-case hex digits),
// true keeps the picture.
using KeepPicture = std::function<bool(std::string_view picture_id)>;

[[nodiscard]] KeepPicture keep_every_picture();
[[nodiscard]] KeepPicture keep_no_picture();

struct SanitizeOptions {
  // The body is decrypted Vault text: every intermediate buffer and the
  // parsed tree are zeroed before they are freed.
  bool secret = false;
  // The text marks a selection with U+FDD0 (start) and U+FDD1 (end): they
  // stay in text nodes, where the parser would turn them into U+FFFD like any
  // noncharacter; anywhere else they become U+FFFD as usual.
  bool selection_markers = false;
};

struct SanitizedBody {
  std::string html;
  std::unique_ptr<Document> document;  // owns root and every node under it
  Node* root = nullptr;                // its children are the body's top-level nodes
  std::vector<std::string> attachment_refs;  // picture ids, first appearance order, once each
};

[[nodiscard]] SanitizedBody body_sanitize(std::string_view html, const KeepPicture& keep_picture,
                                          SanitizeOptions options = {});

// body_sanitize keeping every picture; the HTML only. The sync cycle's form.
[[nodiscard]] std::string body_sanitize_to_string(std::string_view html);

// body_sanitize with the caller's picture rule; the HTML only.
[[nodiscard]] std::string body_sanitize_html(std::string_view html, const KeepPicture& keep_picture);

}  // namespace quillory
