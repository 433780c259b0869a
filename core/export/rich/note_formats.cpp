/*
 * Gathers a note, its pictures and its stack into one export set, then derives the copied texts
 * from it. Markdown and AI text are two renderings of a single prepared tree; the HTML is that
 * tree's fragment or a full document built from the set. The first failing step ends the build
 * with its error.
 */
#include "core/export/rich/note_formats.h"

#include "core/crypto/secret_bytes.h"
#include "core/export/rich/export_notes.h"
#include "core/export/rich/rich_markdown.h"
#include "core/notes/note_accessors.h"
#include "core/store/stacks/stack_rows.h"

namespace quillory {

NoteFormatTexts::~NoteFormatTexts() {
  secret_wipe(plain);
  secret_wipe(markdown);
  secret_wipe(ai);
  secret_wipe(html);
}

Result<NoteFormatTexts> note_formats_build(const Store& store, std::string_view note_id,
                                           const std::optional<std::vector<std::string>>& palette) {
  auto note = store_note_get(store, note_id);
  if (!note) return fail(std::move(note.error()));
  // Must precede the reads of the body below, which dereference it unchecked.
  if (!note->body) return fail(CoreError(ErrorCode::vault_locked));
  ExportSet set;
  if (auto loaded = rich_export_load_pictures(store, note->body->attachment_refs, note->body->expected, set.pictures);
      !loaded) {
    return fail(std::move(loaded.error()));
  }
  auto stack = store_stack_get(store, note->stack_id);
  if (!stack) return fail(std::move(stack.error()));
  set.stack = std::move(*stack);
  // Moved only now, because the picture and stack loads above still read from `note`; `only` stays
  // valid as long as nothing more is added to `set.notes`.
  set.notes.push_back(std::move(*note));
  const Note& only = set.notes.front();

  auto prepared = rich_export_prepare_tree(set.pictures, only.body->html, true);
  if (!prepared) return fail(std::move(prepared.error()));
  NoteFormatTexts out;
  out.plain = only.body->plain_text;
  // Both texts come from the prepared tree, as a parse of its HTML would.
  std::string rendered = rich_export_render_markdown(*prepared->root, RichRenderOptions{false, false, {}});
  out.markdown = std::string(rich_export_trim(rendered));
  // The trimmed text is a separate copy, so this buffer is wiped before it is reused.
  secret_wipe(rendered);
  rendered = rich_export_render_markdown(*prepared->root, RichRenderOptions{false, true, {}});
  out.ai = std::string(rich_export_trim(rendered));
  secret_wipe(rendered);
  if (!palette) {
    out.html = std::move(prepared->html);
    return out;
  }
  auto document = rich_export_html_document(set, *palette);
  if (!document) return fail(std::move(document.error()));
  const std::string heading = "<h1>" + export_escape_title(set.stack.name) + "</h1>";
  // Drops just the first match; a document without this exact heading is left as it is.
  if (const std::size_t at = document->find(heading); at != std::string::npos) document->erase(at, heading.size());
  out.html = std::move(*document);
  return out;
}

}  // namespace quillory
