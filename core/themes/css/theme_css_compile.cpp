// The asset URL compiler: one pass over the tokens into one output text.
#include "core/themes/css/theme_css_compile.h"

#include <algorithm>
#include <vector>

#include "core/themes/css/css_tokenizer.h"
#include "core/themes/css/css_url_function.h"

namespace quillory {
namespace {

// The outermost tokens are level 0 and each block adds one, so 32 nested blocks compile and a 33rd
// fails the sheet. This bounds the recursion in rewrite.
constexpr int kLevelLimit = 32;

class Compiler {
 public:
  Compiler(std::string_view id, std::string_view css)
      : id_(id), css_(css), tokens_(css_tokenize(css)) {}

  bool run(std::string& out) { return rewrite(0, tokens_.size(), 0, out); }

 private:
  // Writes the tokens in [i, end) and calls itself for the inside of each block. On false, out
  // keeps whatever was written up to then, so the caller has to drop it.
  bool rewrite(std::size_t i, std::size_t end, int level, std::string& out) const {
    if (level > kLevelLimit) return false;
    // White space and comments that close the block are not written.
    std::size_t last = end;
    while (last > i && tokens_[last - 1].is_space_or_comment()) --last;
    // Tokens written exactly as their source are copied a run at a time.
    std::size_t run = 0;
    std::size_t run_end = 0;
    auto flush = [&] {
      if (run_end > run) out.append(css_.substr(run, run_end - run));
      run = run_end = 0;
    };
    while (i < last) {
      const CssToken& t = tokens_[i];
      if (!t.escaped && !t.opens_block() && t.kind != CssTokenKind::string && t.kind != CssTokenKind::url) {
        // run_end 0 means that no run is open. In "a:b" each token begins where the last one
        // ended, so the three are appended as one slice; a gap starts a new run.
        if (run_end != t.begin || run_end == 0) {
          flush();
          run = t.begin;
        }
        run_end = t.end;
        ++i;
        continue;
      }
      // The pending run comes before this token in the source, so it must be written first.
      flush();
      if (t.kind == CssTokenKind::url) {
        out += theme_css_asset_url(id_, t.value);
        ++i;
        continue;
      }
      if (!t.opens_block()) {
        css_token_write(out, t, css_);
        ++i;
        continue;
      }
      // The clamp keeps a block within its level: when no closer lies before end, close equals
      // end, the closer is still written below, and the loop stops.
      const std::size_t close = std::min(tokens_[i].block_end, end);
      if (css_function_is_url(t)) {
        auto inner = css_url_function_string(tokens_, i + 1, close);
        if (!inner) return false;
        out += theme_css_asset_url(id_, *inner);
      } else {
        css_token_write(out, t, css_);
        if (!rewrite(i + 1, close, level + 1, out)) return false;
        out += css_block_closer(t);
      }
      i = close >= end ? end : close + 1;
    }
    flush();
    return true;
  }

  std::string_view id_;
  std::string_view css_;
  std::vector<CssToken> tokens_;
};

}  // namespace

std::string theme_css_asset_url(std::string_view theme_id, std::string_view reference) {
  std::string target;
  if (reference.starts_with("data:")) {
    target = reference;
  } else {
    // 22 is the 21 characters of the "quillory-theme-asset:" prefix plus the slash.
    target.reserve(22 + theme_id.size() + reference.size());
    target += "quillory-theme-asset:";
    target += theme_id;
    target += '/';
    target += reference;
  }
  std::string out = "url(";
  css_write_string(out, target);
  out += ')';
  return out;
}

Result<std::string> theme_css_compile_assets(std::string_view theme_id, std::string_view css) {
  std::string out;
  out.reserve(css.size() + css.size() / 8);
  if (!Compiler(theme_id, css).run(out)) return fail(CoreError::invalid_input(std::string(kThemeCssCompileError)));
  return out;
}

}  // namespace quillory
