/*
 * Turns the results of the theme commands into JSON. A json_write overload opens an object, chains
 * its fields in the order they appear on the wire, and closes it, keeping no state between calls.
 * Records nest: a shelf ticket holds a preview, which holds a manifest, so changing a key of an
 * inner record changes the outer answers too.
 */
#include "desktop/payloads/answers/theme_answers.h"

namespace quillory {

void json_write(JsonWriter& w, const ThemeGround& v) {
  w.begin_object().field("light", v.light).field("dark", v.dark).end_object();
}

void json_write(JsonWriter& w, const ThemeEntry& v) {
  w.begin_object()
      .field("id", v.id)
      .field("name", v.name)
      .field("css", v.css)
      .field("ground", v.ground)
      .field("metadata", v.metadata)
      .field("legacy", v.legacy)
      .end_object();
}

void json_write(JsonWriter& w, const SkippedTheme& v) {
  w.begin_object().field("id", v.id).field("problem", v.problem).end_object();
}

void json_write(JsonWriter& w, const InstalledThemes& v) {
  w.begin_object().field("themes", v.themes).field("skipped", v.skipped).field("added", v.added).end_object();
}

// The wire key is the quoted text, not the member: `built_in` goes out as `builtIn`, so the member
// can be renamed without changing the answer.
void json_write(JsonWriter& w, const ThemePreview& v) {
  w.begin_object()
      .field("manifest", v.manifest)
      .field("collision", v.collision)
      .field("builtIn", v.built_in)
      .end_object();
}

void json_write(JsonWriter& w, const ThemeShelfTicket& v) {
  w.begin_object().field("ticket", v.ticket).field("preview", v.preview).end_object();
}

void json_write(JsonWriter& w, const ThemeEditTicket& v) {
  w.begin_object().field("ticket", v.ticket).field("manifest", v.manifest).field("css", v.css).end_object();
}

// Stays an object with one key rather than a bare string, as in {"css":".x{color:red}"}.
void json_write(JsonWriter& w, const ThemeCss& v) { w.begin_object().field("css", v.css).end_object(); }

void json_write(JsonWriter& w, const ThemeStackRef& v) {
  w.begin_object().field("id", v.id).field("name", v.name).field("archived", v.archived).end_object();
}

void json_write(JsonWriter& w, const ThemeReferences& v) {
  w.begin_object().field("app", v.app).field("stacks", v.stacks).end_object();
}

void json_write(JsonWriter& w, const ThemeShelfEntry& v) {
  w.begin_object()
      .field("id", v.id)
      .field("name", v.name)
      .field("feel", v.feel)
      .field("bytes", v.bytes)
      .field("state", v.state)
      .field("catalog", v.catalog)
      .end_object();
}

}  // namespace quillory
