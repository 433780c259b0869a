/*
 * Turns a collected ExportSet into text, either its notes joined as Markdown or one HTML document
 * carrying its own style sheet. Both builders check the palette before indexing it and get each
 * body from rich_export_prepare_tree: Markdown is rendered from the tree, HTML takes the
 * serialised text. The pieces made from notes gather in a WipedTexts and are joined at the end.
 * One note without a body, or one that cannot be prepared, fails the whole document.
 */
#include "core/export/rich/export_notes.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/crypto/secret_bytes.h"
#include "core/errors/try.h"
#include "core/export/rich/rich_markdown.h"
#include "core/export/rich/wiped_texts.h"

namespace quillory {
namespace {

// Begins in the middle of a rule: the leading ";" continues the "body{background:...;color:..."
// that rich_export_html_document writes first, and the first "}" closes it. It cannot be used or
// moved without that opening.
constexpr std::string_view kDocumentStyle =
    ";font:16px/1.5 system-ui;margin:2rem}article{padding:1.25rem;margin:1rem 0;white-space:pre-wrap;break-inside:"
    "avoid;border-radius:8px}img{max-width:100%}pre{white-space:pre-wrap;overflow-wrap:anywhere}table{border-"
    "collapse:collapse;width:100%}td,th{border:1px solid;padding:.4em;vertical-align:top;text-align:left}td>p,th>p{"
    "margin:0}article h1,article h2,article h3{margin:.6em 0 .3em;line-height:1.25}article h1{font-size:1.45em}"
    "article h2{font-size:1.25em}article h3{font-size:1.1em}article hr{border:0;border-top:1px solid;opacity:.35;"
    "margin:1em 0}.list-dash{list-style-type:'-  '}.list-triangle{list-style-type:'\u2023  '}.list-flower{list-"
    "style-type:'\u2055  '}.list-roman{list-style-type:upper-roman}.list-upper{list-style-type:upper-alpha}.list-"
    "lower{list-style-type:lower-alpha}";

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The 4 skips the page's two colours and the group's own background and text. Paper 3 starts at 4
// + 42 = 46, and the last paper, 8, at 116, whose twelve colours end at 127. subspan does not
// check its range, so the palette must have passed export_palette_check.
std::span<const std::string> class_colours(std::span<const std::string> palette, std::size_t paper) {
  return palette.subspan(4 + 14 * paper, kRichColourClasses.size());
}

}  // namespace

// Wipes every body, not only those that were sealed. A set whose contents were moved into a new
// one has no notes left, so its destructor does nothing.
ExportSet::~ExportSet() {
  for (Note& note : notes) {
    if (!note.body) continue;
    secret_wipe(note.body->html);
    secret_wipe(note.body->plain_text);
  }
}

Status export_palette_check(std::span<const std::string> palette) {
  // The size keeps the index arithmetic in range. The strict form matters because colours are
  // pasted into the style sheet unescaped: with only "#" and hex digits, an entry cannot end a
  // rule or the style element.
  const bool ok = palette.size() == kExportPaletteSize &&
                  std::all_of(palette.begin(), palette.end(), [](const std::string& c) {
                    return c.size() == 7 && c[0] == '#' && std::all_of(c.begin() + 1, c.end(), hex_digit);
                  });
  if (!ok) return fail(CoreError::invalid_input(std::string(kExportPaletteProblem)));
  return {};
}

std::size_t export_paper_index(const Note& note) {
  // Index 0 is taken by notes without a colour, so stored colour values shift up by one: value 0
  // becomes paper 1.
  return note.color ? static_cast<std::size_t>(*note.color) + 1 : 0;
}

Result<std::string> rich_export_note_markdown(const Note& note, const ExportSet& set, bool spans,
                                              bool inline_pictures, std::span<const std::string> palette) {
  if (!note.body) return fail(CoreError::not_found());
  auto prepared = rich_export_prepare_tree(set.pictures, note.body->html, inline_pictures);
  if (!prepared) return fail(std::move(prepared.error()));
  // The prepared tree is what parsing the prepared HTML again would give.
  const RichRenderOptions options{spans, false, class_colours(palette, export_paper_index(note))};
  std::string rendered = rich_export_render_markdown(*prepared->root, options);
  // The trimmed text is taken out before the wipe, which clears the untrimmed rendering.
  std::string out(rich_export_trim(rendered));
  secret_wipe(rendered);
  return out;
}

Result<std::string> export_join_markdown_notes(const ExportSet& set, bool spans, bool inline_pictures,
                                               std::span<const std::string> palette) {
  // Must precede the loop, because rich_export_note_markdown indexes the palette without checking
  // it.
  QUILLORY_TRY(export_palette_check(palette));
  WipedTexts texts;
  for (const Note& note : set.notes) {
    auto text = rich_export_note_markdown(note, set, spans, inline_pictures, palette);
    if (!text) return fail(std::move(text.error()));
    texts.items.push_back(std::move(*text));
  }
  return texts.join("", "\n\n---\n\n", "");
}

std::string export_escape_title(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  rich_export_escape_attribute(name, out);
  return out;
}

Result<std::string> rich_export_html_document(const ExportSet& set, std::span<const std::string> palette) {
  QUILLORY_TRY(export_palette_check(palette));
  std::string style = "body{background:" + palette[0] + ";color:" + palette[1];
  style += kDocumentStyle;
  for (std::size_t g = 0; g < 9; ++g) {
    // For paper 2 this is 30: background at 30, text at 31, class colours from 32 to 43, the same
    // range class_colours yields for the Markdown.
    const std::size_t b = 2 + 14 * g;
    const std::string paper = ".paper-" + std::to_string(g);
    style += paper + "{background:" + palette[b] + ";color:" + palette[b + 1] + "}";
    for (std::size_t k = 0; k < kRichColourClasses.size(); ++k) {
      // Each class is scoped under its paper, so one class can show a different colour on each.
      // Names starting with "tc-" colour the text, the others the background.
      style += paper + " ." + std::string(kRichColourClasses[k]) + "{" +
               (kRichColourClasses[k].starts_with("tc-") ? "color" : "background-color") + ":" + palette[b + 2 + k] +
               "}";
    }
  }
  const std::string title = export_escape_title(set.stack.name);
  WipedTexts articles;
  for (const Note& note : set.notes) {
    if (!note.body) return fail(CoreError::not_found());
    // Inlined without a choice, since the policy in the head lets images load from data URIs only.
    auto prepared = rich_export_prepare_tree(set.pictures, note.body->html, true);
    if (!prepared) return fail(std::move(prepared.error()));
    // The number must be the one used for the ".paper-" rules above, as it alone ties a note to
    // its colours.
    articles.items.push_back("<article class=\"paper-" + std::to_string(export_paper_index(note)) + "\">");
    articles.items.push_back(std::move(prepared->html));
    articles.items.push_back("</article>");
  }
  // The policy denies everything by default and then allows data images and inline styles; without
  // the latter the style element would be ignored. The title is already escaped and serves both
  // places.
  const std::string head =
      "<!doctype html><html><head><meta charset=\"UTF-8\"><meta http-equiv=\"Content-Security-Policy\" "
      "content=\"default-src 'none'; img-src data:; style-src 'unsafe-inline'; base-uri 'none'; form-action "
      "'none'\"><title>" +
      title + "</title><style>" + style + "</style></head><body><h1>" + title + "</h1>";
  return articles.join(head, "", "</body></html>");
}

}  // namespace quillory
