/*
 * Packs collected stacks into one zip in memory, a numbered folder for each in the order given.
 * For each stack the notes are turned into JSON lines, plain text and Markdown, then added with
 * the stack record and the pictures. The first error ends the whole bundle.
 */
#include "core/export/rich/export_bundle.h"

#include "core/errors/try.h"
#include "core/export/rich/wiped_texts.h"
#include "core/zip/zip_writer.h"

namespace quillory {
namespace {

// A text that is zeroed when dropped.
struct WipedText {
  std::string text;
  ~WipedText() { secret_wipe(text); }
};

}  // namespace

std::string export_bundle_folder(std::size_t position) {
  std::string digits = std::to_string(position);
  // Position 7 becomes "0007", while 10000 is already longer and stays whole.
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return "stack-" + digits;
}

Result<SecretBytes> export_stack_bundle(std::span<const ExportSet> stacks, bool spans,
                                        std::span<const std::string> palette) {
  ZipWriter zip;
  for (std::size_t n = 0; n < stacks.size(); ++n) {
    const ExportSet& set = stacks[n];
    const std::string folder = export_bundle_folder(n + 1) + "/";
    WipedTexts lines, texts;
    for (const Note& note : set.notes) {
      lines.items.push_back(export_note_write_json(note));
      texts.items.push_back(note.body ? note.body->plain_text : std::string());
    }
    // Note contents are held in wiping types, so the joined copies are zeroed at the end of each
    // round and also when a later step returns early.
    const WipedText jsonl{lines.join("", "\n", "")};
    const WipedText txt{texts.join("", "\n\n", "")};
    WipedText md;
    const std::string stack_json = export_stack_write_json(set.stack);
    QUILLORY_TRY_ASSIGN(md.text, export_join_markdown_notes(set, spans, false, palette));
    QUILLORY_TRY(zip.add(folder + "stack.json", stack_json));
    QUILLORY_TRY(zip.add(folder + "notes.jsonl", jsonl.text));
    QUILLORY_TRY(zip.add(folder + "notes.md", md.text));
    QUILLORY_TRY(zip.add(folder + "notes.txt", txt.text));
    // Pictures come after the four documents, under the same ids the Markdown's relative paths
    // use.
    for (const auto& [id, picture] : set.pictures) {
      QUILLORY_TRY(zip.add(folder + "attachments/" + id, picture.bytes.span()));
    }
  }
  return zip.finish();
}

}  // namespace quillory
