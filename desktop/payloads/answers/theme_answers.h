// The answers of the theme commands: the theme catalog with the themes it
// skipped, tickets of a theme about to be installed or being edited, what uses
// a theme, and the theme shelf's listing.
//
// Written like every record of this layer (data_model_records.h): one compact
// object, keys in declaration order, every key present, absent optional values
// as null. The theme manifest is written by its own writer
// (desktop/payloads/shared_records.h), since the page sends it back.
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json_writer.h"
#include "core/themes/package/theme_entry.h"
#include "desktop/payloads/shared_records.h"
#include "desktop/payloads/wire_enums.h"

namespace quillory {

using ThemeSkip = SkippedTheme;

// A theme package examined before install.
struct ThemePreview {
  ThemeManifest manifest;
  bool collision = false;  // a theme with this id is installed
  bool built_in = false;   // the id is a built-in theme's
};
using ThemeImportPreview = ThemePreview;

// A theme prepared for installing; `ticket` is passed back to install or cancel.
struct ThemeShelfTicket {
  std::string ticket;
  ThemePreview preview;
};
// The answer of theme_pick_import: the same shape.
using ThemeImportPick = ThemeShelfTicket;

// An edit begun on a theme; `ticket` is passed back to preview, save or cancel.
struct ThemeEditTicket {
  std::string ticket;
  ThemeManifest manifest;
  std::string css;
};

// The style sheet compiled from an edited manifest, for previewing.
struct ThemeCss {
  std::string css;
};

// A stack that wears a theme.
struct ThemeStackRef {
  std::string id;
  std::string name;
  bool archived = false;
};

// What uses a theme: the application-wide appearance and the stacks.
struct ThemeReferences {
  bool app = false;
  std::vector<ThemeStackRef> stacks;
};

struct ThemeShelfEntry {
  std::string id;
  std::string name;
  std::string feel;
  std::uint64_t bytes = 0;
  ShelfEntryState state = ShelfEntryState::available;
  bool catalog = false;
};

void json_write(JsonWriter& w, const ThemeGround& v);
void json_write(JsonWriter& w, const ThemeEntry& v);
void json_write(JsonWriter& w, const SkippedTheme& v);
void json_write(JsonWriter& w, const InstalledThemes& v);
void json_write(JsonWriter& w, const ThemePreview& v);
void json_write(JsonWriter& w, const ThemeShelfTicket& v);
void json_write(JsonWriter& w, const ThemeEditTicket& v);
void json_write(JsonWriter& w, const ThemeCss& v);
void json_write(JsonWriter& w, const ThemeStackRef& v);
void json_write(JsonWriter& w, const ThemeReferences& v);
void json_write(JsonWriter& w, const ThemeShelfEntry& v);

}  // namespace quillory
