// The bounds read from the value's tokens. Every walk is linear in the
// tokens and keeps its nesting on the heap, so no value can run it deep.
#include "core/themes/css/theme_css_bounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/themes/css/css_number.h"
#include "core/themes/css/css_tokenizer.h"

namespace quillory {
namespace {

// The largest built-in values these sit above: 7 box-shadow layers (three
// and a shadow token, which weighs as many as a shadow token may hold), 1
// text-shadow layer, 3 layers in a shadow token, offsets of 34px, a blur of
// 70px, a spread of 22px, text-shadow offsets of 2px and a blur of 1px, 8 background layers, 11 gradient arguments, 5 font
// names, a 124px decoration placed 34px outside its slot, scale(1.15).
constexpr std::size_t kMaxBoxShadowLayers = 8;
constexpr std::size_t kMaxTextShadowLayers = 3;
constexpr std::size_t kMaxShadowTokenLayers = kThemeMaxShadowTokenLayers;
constexpr double kMaxShadowOffsetPx = 64;
constexpr double kMaxShadowBlurPx = kThemeMaxShadowBlurPx;
constexpr double kMaxShadowSpreadPx = 32;
// A text shadow is drawn with its text, over whatever text came before it: a
// wide one lets a label cover its neighbours, so it stays close to its text.
constexpr double kMaxTextShadowOffsetPx = 8;
constexpr double kMaxTextShadowBlurPx = 8;
constexpr std::size_t kMaxBackgroundLayers = 12;
constexpr std::size_t kMaxGradientArguments = 16;
constexpr std::size_t kMaxFontNames = 10;
constexpr double kMaxDecorationPx = 320;
constexpr double kMaxDecorationOffsetPx = 64;
constexpr double kMaxDecorationScale = 1.5;

constexpr std::string_view kBoxShadowLayers = "A theme box-shadow may have at most 8 layers.";
constexpr std::string_view kTextShadowLayers = "A theme text-shadow may have at most 3 layers.";
constexpr std::string_view kShadowTokenLayers = "A theme shadow token may have at most 4 layers.";
constexpr std::string_view kShadowLengths =
    "Theme shadows must give offsets within 64px, blur up to 80px and spread within 32px, in px.";
constexpr std::string_view kTextShadowLengths = "Theme text shadows must give offsets and blur within 8px, in px.";
constexpr std::string_view kShadowVar = "A theme shadow may use var() only for a color or a whole shadow token.";
constexpr std::string_view kBackgroundLayers = "A theme background may have at most 12 layers.";
constexpr std::string_view kGradientArguments = "A theme gradient may have at most 16 color stops.";
constexpr std::string_view kFontNames = "A theme font-family may list at most 10 names.";
constexpr std::string_view kOneValue = "Theme tokens other than the font and shadow tokens must hold one value, not a list.";
constexpr std::string_view kColorToken = "A theme color token must hold one color, without lengths.";
constexpr std::string_view kDecorationSize = "Decoration width and height must be auto, 0\u2013320px or 0\u2013100%.";
constexpr std::string_view kDecorationOffset = "Decoration offsets must be auto, within 64px or 0\u2013100%.";
constexpr std::string_view kDecorationTransform =
    "A decoration transform may only rotate, move within 64px (or 100%) and scale up to 1.5 times.";

constexpr std::array<std::string_view, 43> kColorTokens = {
    "--ground",   "--surface",   "--surface-2",   "--paper",      "--ink",         "--ink-2",     "--ink-3",
    "--line",     "--line-strong", "--accent",    "--accent-ink", "--accent-soft", "--focus",     "--danger",
    "--ok",       "--warn",      "--pin",         "--c-yellow",   "--c-pink",      "--c-blue",    "--c-green",
    "--c-orange", "--c-purple",  "--c-teal",      "--c-gray",     "--tc-red",      "--tc-orange", "--tc-green",
    "--tc-teal",  "--tc-blue",   "--tc-purple",   "--hl-yellow",  "--hl-green",    "--hl-blue",   "--hl-pink",
    "--hl-orange", "--hl-purple", "--card-bg",    "--card-ink",   "--card-ink-2",  "--card-ink-3", "--card-warn",
    "--card-accent",
};

constexpr std::array<std::string_view, 4> kFontTokens = {"--font-ui", "--font-display", "--font-body", "--font-mono"};
constexpr std::array<std::string_view, 2> kShadowTokens = {"--shadow-card", "--shadow-pop"};
// The tokens that hold a length, a list or a percentage: a var() of one
// where a color stands could bring a length or more layers. Other names are
// colors, the page's own small values, or undefined (and then nothing).
constexpr std::array<std::string_view, 13> kLengthOrListTokens = {
    "--tint",    "--font-ui", "--font-display", "--font-body", "--font-mono",   "--r-window", "--r-card",
    "--r-ctrl",  "--r-chip",  "--shadow-card",  "--shadow-pop", "--motion",     "--tab-floor",
};

// What may paint a shadow's color; any other function in a shadow could
// stand for a length.
constexpr std::array<std::string_view, 14> kColorFunctions = {
    "rgb", "rgba", "hsl", "hsla", "hwb", "lab", "lch", "oklab", "oklch", "color", "color-mix", "light-dark",
    "device-cmyk", "contrast-color",
};

template <std::size_t N>
bool in(const std::array<std::string_view, N>& set, std::string_view s) {
  return std::ranges::find(set, s) != set.end();
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool ascii_iequal(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

bool ascii_iends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && ascii_iequal(s.substr(s.size() - suffix.size()), suffix);
}

bool is_var(const CssToken& t) { return t.kind == CssTokenKind::function && ascii_iequal(t.value, "var"); }
bool is_numeric(const CssToken& t) {
  return t.kind == CssTokenKind::number || t.kind == CssTokenKind::dimension || t.kind == CssTokenKind::percentage;
}

using Tokens = std::vector<CssToken>;

struct Reader {
  std::string_view source;
  Tokens tokens = css_tokenize(source);

  [[nodiscard]] std::optional<double> number(const CssToken& t) const {
    return css_number_read(css_number_text(t, source));
  }
  // The end of the block the opener at `i` starts (its closer, or the end).
  [[nodiscard]] std::size_t end_of(std::size_t i) const { return std::min(tokens[i].block_end, tokens.size()); }
  // The name a var() at `i` reads, when its arguments are that name alone.
  [[nodiscard]] std::optional<std::string_view> var_name_alone(std::size_t i) const {
    std::optional<std::string_view> name;
    for (std::size_t j = i + 1; j < end_of(i); ++j) {
      if (tokens[j].is_space_or_comment()) continue;
      if (name || tokens[j].kind != CssTokenKind::ident) return std::nullopt;
      name = tokens[j].value;
    }
    return name;
  }
  // The name a var() at `i` reads first, fallback or not.
  [[nodiscard]] std::string_view var_name(std::size_t i) const {
    for (std::size_t j = i + 1; j < end_of(i); ++j) {
      if (tokens[j].is_space_or_comment()) continue;
      return tokens[j].kind == CssTokenKind::ident ? std::string_view(tokens[j].value) : std::string_view();
    }
    return {};
  }
};

// Walks the tokens of [from, to) that stand at the list's own level. The
// arguments of a var() stand at the var()'s level (its fallback is spliced in
// where it stands, commas and all), except the comma that ends its name;
// every other block is passed over whole. `on_token` sees each such token
// (the var() function tokens included) and `on_break` each comma that parts
// two items; either stops the walk by answering false.
template <typename OnToken, typename OnBreak>
void walk_level(const Reader& r, std::size_t from, std::size_t to, OnToken on_token, OnBreak on_break) {
  struct Var {
    std::size_t end;
    bool named;
  };
  std::vector<Var> vars;
  for (std::size_t i = from; i < to; ++i) {
    while (!vars.empty() && i >= vars.back().end) vars.pop_back();
    const CssToken& t = r.tokens[i];
    if (t.kind == CssTokenKind::comma) {
      if (!vars.empty() && !vars.back().named) {
        vars.back().named = true;
      } else if (!on_break()) {
        return;
      }
      continue;
    }
    if (!on_token(i)) return;
    if (is_var(t)) {
      vars.push_back({std::min(r.end_of(i), to), false});
    } else if (t.opens_block()) {
      i = r.end_of(i);
    }
  }
}

std::size_t list_items(const Reader& r, std::size_t from, std::size_t to) {
  std::size_t items = 1;
  walk_level(
      r, from, to, [](std::size_t) { return true; },
      [&] {
        ++items;
        return true;
      });
  return items;
}

// Every gradient anywhere in the value, its arguments counted.
std::optional<std::string_view> gradient_breach(const Reader& r) {
  for (std::size_t i = 0; i < r.tokens.size(); ++i) {
    const CssToken& t = r.tokens[i];
    if (t.kind == CssTokenKind::function && ascii_iends_with(t.value, "gradient") &&
        list_items(r, i + 1, r.end_of(i)) > kMaxGradientArguments) {
      return kGradientArguments;
    }
  }
  return std::nullopt;
}

// A color, in the tokens [from, to): one item, and no number or var() of a
// length or list token at its own level or in a fallback (where it could
// stand for a shadow's length or add layers).
bool color_ok(const Reader& r, std::size_t from, std::size_t to) {
  bool ok = true;
  walk_level(
      r, from, to,
      [&](std::size_t i) {
        const CssToken& t = r.tokens[i];
        ok = !is_numeric(t) && !(is_var(t) && in(kLengthOrListTokens, r.var_name(i)));
        return ok;
      },
      [&] { return ok = false; });
  return ok;
}

// How far a shadow list's layers may reach, and the sentence when one goes further.
struct ShadowReach {
  double offset_px;
  double blur_px;
  double spread_px;  // below 0 where no spread may be given (text shadows)
  std::string_view too_far;
};
constexpr ShadowReach kBoxShadowReach{kMaxShadowOffsetPx, kMaxShadowBlurPx, kMaxShadowSpreadPx, kShadowLengths};
constexpr ShadowReach kTextShadowReach{kMaxTextShadowOffsetPx, kMaxTextShadowBlurPx, -1, kTextShadowLengths};

// A shadow list: its layers (a whole shadow token weighing as many as a
// shadow token may hold), each layer's lengths in px within their bounds,
// and var() only where it cannot stand for a length or a list.
std::optional<std::string_view> shadow_breach(const Reader& r, std::size_t max_layers, std::string_view too_many,
                                              const ShadowReach& reach = kBoxShadowReach) {
  std::size_t layers = 0;
  std::size_t first = 0;
  auto layer = [&](std::size_t from, std::size_t to) -> std::optional<std::string_view> {
    std::vector<std::size_t> parts;
    for (std::size_t i = from; i < to; ++i) {
      if (!r.tokens[i].is_space_or_comment()) parts.push_back(i);
      if (r.tokens[i].opens_block()) i = r.end_of(i);
    }
    if (parts.size() == 1 && is_var(r.tokens[parts[0]])) {
      const auto name = r.var_name_alone(parts[0]);
      if (name && in(kShadowTokens, *name)) {
        layers += kMaxShadowTokenLayers;
        return layers > max_layers ? std::optional(too_many) : std::nullopt;
      }
    }
    if (++layers > max_layers) return too_many;
    std::size_t lengths = 0;
    for (const std::size_t i : parts) {
      const CssToken& t = r.tokens[i];
      if (is_var(t)) {
        if (!color_ok(r, i, std::min(r.end_of(i) + 1, r.tokens.size()))) return kShadowVar;
      } else if (t.kind == CssTokenKind::function) {
        if (!std::ranges::any_of(kColorFunctions, [&](std::string_view f) { return ascii_iequal(t.value, f); })) {
          return reach.too_far;
        }
      } else if (is_numeric(t)) {
        const auto n = r.number(t);
        if (!n) return reach.too_far;
        const bool px = t.kind == CssTokenKind::dimension && ascii_iequal(t.value, "px");
        if (!px && !(t.kind == CssTokenKind::number && *n == 0)) return reach.too_far;
        const double v = *n;
        const bool ok = lengths < 2    ? std::fabs(v) <= reach.offset_px
                        : lengths == 2 ? v >= 0 && v <= reach.blur_px
                        : lengths == 3 ? std::fabs(v) <= reach.spread_px
                                       : false;
        if (!ok) return reach.too_far;
        ++lengths;
      }
    }
    return std::nullopt;
  };
  for (std::size_t i = 0; i < r.tokens.size(); ++i) {
    if (r.tokens[i].kind == CssTokenKind::comma) {
      if (auto breach = layer(first, i)) return breach;
      first = i + 1;
    } else if (r.tokens[i].opens_block()) {
      i = r.end_of(i);
    }
  }
  return layer(first, r.tokens.size());
}

// One offset or size: auto, 0, px within `px`, or a percentage from 0 to 100.
bool box_length_ok(const Reader& r, const CssToken& t, double px, bool negative_px) {
  if (t.kind == CssTokenKind::ident) return ascii_iequal(t.value, "auto");
  const auto n = r.number(t);
  if (!n) return false;
  if (t.kind == CssTokenKind::number) return *n == 0;
  if (t.kind == CssTokenKind::percentage) return *n >= 0 && *n <= 100;
  if (t.kind != CssTokenKind::dimension || !ascii_iequal(t.value, "px")) return false;
  return negative_px ? std::fabs(*n) <= px : *n >= 0 && *n <= px;
}

// The value's tokens but space and comments, or none when a block stands in it.
std::optional<std::vector<const CssToken*>> plain_parts(const Reader& r) {
  std::vector<const CssToken*> parts;
  for (const CssToken& t : r.tokens) {
    if (t.is_space_or_comment()) continue;
    if (t.opens_block()) return std::nullopt;
    parts.push_back(&t);
  }
  return parts;
}

// The functions' arguments, read at their own level: each a single token.
std::optional<std::vector<const CssToken*>> arguments(const Reader& r, std::size_t at) {
  std::vector<const CssToken*> args;
  bool expect = true;
  for (std::size_t j = at + 1; j < r.end_of(at); ++j) {
    const CssToken& t = r.tokens[j];
    if (t.is_space_or_comment()) continue;
    if (t.kind == CssTokenKind::comma && !expect) {
      expect = true;
    } else if (expect && !t.opens_block() && t.kind != CssTokenKind::comma) {
      args.push_back(&t);
      expect = false;
    } else {
      return std::nullopt;
    }
  }
  if (expect && !args.empty()) return std::nullopt;
  return args;
}

bool transform_ok(const Reader& r) {
  const std::size_t written = static_cast<std::size_t>(
      std::ranges::count_if(r.tokens, [](const CssToken& t) { return !t.is_space_or_comment(); }));
  if (written == 1) {
    const auto none = std::ranges::find_if(r.tokens, [](const CssToken& t) { return !t.is_space_or_comment(); });
    if (none->kind == CssTokenKind::ident && ascii_iequal(none->value, "none")) return true;
  }
  double scale_x = 1;
  double scale_y = 1;
  double moved_px = 0;
  double moved_percent = 0;
  bool any = false;
  for (std::size_t i = 0; i < r.tokens.size(); ++i) {
    const CssToken& t = r.tokens[i];
    if (t.is_space_or_comment()) continue;
    if (t.kind != CssTokenKind::function) return false;
    const auto args = arguments(r, i);
    i = r.end_of(i);
    if (!args || args->empty()) return false;
    std::string name;
    for (const char c : t.value) name += lower(c);
    any = true;
    if (name == "rotate" || name == "rotatez") {
      const CssToken& a = *args->front();
      const bool angle = a.kind == CssTokenKind::dimension &&
                         (ascii_iequal(a.value, "deg") || ascii_iequal(a.value, "rad") ||
                          ascii_iequal(a.value, "grad") || ascii_iequal(a.value, "turn"));
      const auto n = r.number(a);
      if (args->size() != 1 || !n || !(angle || (a.kind == CssTokenKind::number && *n == 0))) return false;
    } else if (name == "translate" || name == "translatex" || name == "translatey") {
      if (args->size() > (name == "translate" ? 2U : 1U)) return false;
      for (const CssToken* a : *args) {
        const auto n = r.number(*a);
        if (!n) return false;
        if (a->kind == CssTokenKind::percentage) {
          moved_percent += std::fabs(*n);
        } else if (a->kind == CssTokenKind::dimension && ascii_iequal(a->value, "px")) {
          moved_px += std::fabs(*n);
        } else if (a->kind != CssTokenKind::number || *n != 0) {
          return false;
        }
      }
    } else if (name == "scale" || name == "scalex" || name == "scaley") {
      if (args->size() > (name == "scale" ? 2U : 1U)) return false;
      double factor[2] = {1, 1};
      for (std::size_t k = 0; k < args->size(); ++k) {
        const CssToken& a = *(*args)[k];
        const auto n = r.number(a);
        if (!n || (a.kind != CssTokenKind::number && a.kind != CssTokenKind::percentage)) return false;
        factor[k] = std::fabs(a.kind == CssTokenKind::percentage ? *n / 100 : *n);
      }
      if (name == "scale" && args->size() == 1) factor[1] = factor[0];
      if (name == "scaley") std::swap(factor[0], factor[1]);
      scale_x *= factor[0];
      scale_y *= factor[1];
    } else {
      return false;
    }
    if (scale_x > kMaxDecorationScale || scale_y > kMaxDecorationScale || moved_px > kMaxDecorationOffsetPx ||
        moved_percent > 100) {
      return false;
    }
  }
  return any;
}

std::optional<std::string_view> decoration_breach(const Reader& r, std::string_view property) {
  if (property == "transform") return transform_ok(r) ? std::nullopt : std::optional(kDecorationTransform);
  const auto parts = plain_parts(r);
  if (property == "width" || property == "height") {
    if (!parts || parts->size() != 1 || !box_length_ok(r, *parts->front(), kMaxDecorationPx, false)) {
      return kDecorationSize;
    }
    return std::nullopt;
  }
  const std::size_t most = property == "inset" ? 4 : 1;
  if (!parts || parts->empty() || parts->size() > most ||
      !std::ranges::all_of(*parts, [&](const CssToken* t) { return box_length_ok(r, *t, kMaxDecorationOffsetPx, true); })) {
    return kDecorationOffset;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> theme_value_bound_breach(std::string_view property, std::string_view value) {
  const Reader r{value};
  if (auto breach = gradient_breach(r)) return breach;
  if (property == "box-shadow") return shadow_breach(r, kMaxBoxShadowLayers, kBoxShadowLayers);
  if (property == "text-shadow") return shadow_breach(r, kMaxTextShadowLayers, kTextShadowLayers, kTextShadowReach);
  if (in(kShadowTokens, property)) return shadow_breach(r, kMaxShadowTokenLayers, kShadowTokenLayers);
  if (property == "background" || property == "background-image") {
    if (list_items(r, 0, r.tokens.size()) > kMaxBackgroundLayers) return kBackgroundLayers;
    return std::nullopt;
  }
  if (property == "font-family" || in(kFontTokens, property)) {
    if (list_items(r, 0, r.tokens.size()) > kMaxFontNames) return kFontNames;
    return std::nullopt;
  }
  if (in(kColorTokens, property)) {
    if (!color_ok(r, 0, r.tokens.size())) return kColorToken;
    return std::nullopt;
  }
  if (property.starts_with("--")) {
    if (list_items(r, 0, r.tokens.size()) > 1) return kOneValue;
    return std::nullopt;
  }
  if (property == "width" || property == "height" || property == "top" || property == "left" ||
      property == "right" || property == "bottom" || property == "inset" || property == "transform") {
    return decoration_breach(r, property);
  }
  return std::nullopt;
}

std::size_t theme_css_comment_bytes(std::string_view css) {
  std::size_t bytes = 0;
  for (const CssToken& t : css_tokenize(css)) {
    if (t.kind == CssTokenKind::comment) bytes += t.end - t.begin;
  }
  return bytes;
}

}  // namespace quillory
