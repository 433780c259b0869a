// The theme shelf switch and the reading of the shelf's list.
#include "core/settings/theme_shelf.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <utility>

#include "core/json/json_read.h"
#include "core/json/json_record.h"
#include "core/store/settings_table.h"
#include "core/settings/settings_fields.h"
#include "core/themes/ids/theme_ids.h"
#include "core/store/store.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

using theme_shelf::Entry;
using theme_shelf::Index;

// Both switch operations below use this one key, so the read and the write cannot drift to
// different settings rows.
constexpr std::string_view kShelfKey = "themeShelf";

// The record is a function-local static, so it is built once on the first call, and the language
// makes that first call thread-safe. Field order matters: an entry may also arrive as a JSON
// array, whose elements are matched to these fields by position.
const JsonRecord<Entry>& entry_record() {
  static const JsonRecord<Entry> record("Entry", {
                                                     json_field("id", &Entry::id),
                                                     json_field("name", &Entry::name),
                                                     json_field("feel", &Entry::feel),
                                                     json_field("builtIn", &Entry::built_in),
                                                     json_field("bytes", &Entry::bytes),
                                                     json_field("sha256", &Entry::sha256),
                                                 });
  return record;
}

JsonStatus read_entry(const JsonView& v, Entry& out) { return entry_record().read(v, out); }

const JsonRecord<Index>& index_record() {
  static const JsonRecord<Index> record(
      "Index", {
                   json_field("format", &Index::format),
                   json_field(
                       "themes", &Index::themes,
                       [](const JsonView& v, std::vector<Entry>& out) -> JsonStatus {
                         // An explicit null is not an array, so "themes":null fails here and does
                         // not pass as an empty list.
                         if (!v.is_array()) return json_fail(v.invalid_type("a sequence"));
                         // Elements gather in a local vector and reach `out` only after the last
                         // one has been read, so a bad entry leaves `out` as it was.
                         std::vector<Entry> items;
                         auto st = v.for_each_element([&](std::size_t, const JsonView& e) -> JsonStatus {
                           Entry item;
                           QUILLORY_TRY(read_entry(e, item));
                           items.push_back(std::move(item));
                           return {};
                         });
                         if (!st) return st;
                         out = std::move(items);
                         return {};
                       },
                       [](JsonWriter&, const std::vector<Entry>&) {}),
               });
  return record;
}

// At most `max_chars` characters, none a control character other than tab
// and line feed. The text is already known to be UTF-8.
bool line_text(std::string_view text, std::size_t max_chars) {
  if (text_scalar_count(text) > max_chars) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // U8_NEXT works on 32-bit offsets. The cast loses nothing because the text comes from a list
  // already held to kMaxListBytes.
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    // Moves `i` past one whole character, and sets `c` negative when the bytes are ill-formed.
    // Testing decoded characters matters: a byte in the range 128 to 159 is normal inside a
    // multi-byte character, while the character U+0085 is a control and is refused below.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
    if ((c < 32 && c != '\t' && c != '\n') || (c >= 127 && c <= 159)) return false;
  }
  return true;
}

bool hex_digest(std::string_view text) {
  return text.size() == 64 && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

std::string numbered(std::size_t n, std::string_view rest) { return "theme " + std::to_string(n) + std::string(rest); }

}  // namespace

std::expected<std::vector<Entry>, std::string> theme_shelf_list_read(std::string_view bytes) {
  using Refusal = std::unexpected<std::string>;
  // Measured before parsing, so an oversized list costs no parse. Exactly 262,144 bytes still
  // pass.
  if (bytes.size() > theme_shelf::kMaxListBytes) {
    return Refusal("the list is over " + std::to_string(theme_shelf::kMaxListBytes / 1024) + " KB");
  }
  Index index;
  {
    auto doc = JsonDocument::parse(bytes);
    // Text that does not parse and JSON of the wrong shape get the same sentence. The root is read
    // only when the parse succeeded.
    if (!doc || !index_record().read(doc->root(), index)) return Refusal("the list is not the shelf's JSON");
  }
  // Comes after the record has been read, so a list in another format gets this sentence only if
  // its members still fit the record.
  if (index.format != 1) return Refusal("the list is in a format this version cannot read");
  // Must stay ahead of the loop: the search for repeated ids compares each entry with all earlier
  // ones, and 256 entries keep that to at most 32,640 comparisons.
  if (index.themes.size() > theme_shelf::kMaxThemes) {
    return Refusal("the list has more than " + std::to_string(theme_shelf::kMaxThemes) + " themes");
  }
  // Every rule is applied to one entry before the next is looked at. If theme 1 has a bad digest
  // and theme 2 a bad id, the sentence names theme 1's SHA-256.
  for (std::size_t i = 0; i < index.themes.size(); ++i) {
    Entry& e = index.themes[i];
    const std::size_t n = i + 1;
    if (!theme_id_is_valid(e.id)) return Refusal(numbered(n, "'s id is not a theme id"));
    const auto earlier = index.themes.begin() + static_cast<std::ptrdiff_t>(i);
    // Searches only the entries before this one, so the later of two equal ids is the one named:
    // for a, b, a it is theme 3.
    if (std::find_if(index.themes.begin(), earlier, [&](const Entry& o) { return o.id == e.id; }) != earlier) {
      return Refusal(numbered(n, "'s id is listed twice"));
    }
    // Trimming serves the blank test alone; the length limit counts the name with its outer
    // spaces.
    if (text_trim_white_space(e.name).empty() || !line_text(e.name, theme_shelf::kMaxNameChars)) {
      return Refusal(numbered(n, "'s name is not at most " + std::to_string(theme_shelf::kMaxNameChars) +
                                     " characters of text"));
    }
    if (!line_text(e.feel, theme_shelf::kMaxFeelChars)) {
      return Refusal(numbered(n, "'s line is not at most " + std::to_string(theme_shelf::kMaxFeelChars) +
                                     " characters of text"));
    }
    if (e.bytes == 0 || e.bytes > theme_shelf::kMaxZipBytes) {
      return Refusal(numbered(n, "'s size is not one a theme ZIP can have"));
    }
    if (!hex_digest(e.sha256)) return Refusal(numbered(n, "'s SHA-256 is not 64 hex digits"));
    // Runs after hex_digest has passed, so only A to F can need changing, and callers can compare
    // digests as plain strings.
    std::ranges::transform(e.sha256, e.sha256.begin(), [](char c) { return c >= 'A' && c <= 'F' ? char(c - 'A' + 'a') : c; });
  }
  // The vector is a member of a local, not a local itself, so without std::move it would be
  // copied.
  return std::move(index.themes);
}

bool theme_shelf_enabled_from_json(const nlohmann::json& stored) { return settings_bool_or(stored, "enabled", true); }

Result<bool> store_read_theme_shelf_enabled(const Store& store) {
  return store_read(store, [](Connection& conn) -> Result<bool> {
    QUILLORY_TRY_ASSIGN(auto value, settings_read_value(conn, kShelfKey));
    // A key that was never stored reads as on, and nothing is written to record that.
    return value ? theme_shelf_enabled_from_json(*value) : true;
  });
}

Result<bool> store_write_theme_shelf_enabled(const Store& store, bool enabled) {
  // Sets one member and leaves the rest of the object alone, which is how members unknown to this
  // code survive a write.
  auto edit = [&](nlohmann::json& object) -> Status {
    object["enabled"] = enabled;
    return {};
  };
  auto read_back = [&](const nlohmann::json& object) { return theme_shelf_enabled_from_json(object); };
  return settings_patch(store, kShelfKey, edit, read_back);
}

}  // namespace quillory
