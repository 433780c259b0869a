// Body preparation against the bare HTML5 parser on the same 1 MiB body:
// sanitising plus the parts record (two parses, the policy, the prune, two
// serialisations, the plain text, the word count and the hash) next to one
// gumbo parse and free of the same text.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <string>

#include "bench/ratio_reporter.h"
#include "core/body/body_parts.h"

namespace {

// Editor-shaped markup: paragraphs with formatting and links, check lists,
// a table, a code block and pictures, repeated to 1 MiB.
const std::string& body_1mib() {
  static const std::string body = [] {
    const std::string pic = "attachment://" + std::string(64, 'a');
    const std::string block =
        "<h2 style=\"text-align: center\">Weekly notes</h2>"
        "<p>Met with the <strong>design</strong> team about the <em>new</em> layout; see "
        "<a href=\"https://example.com/board?id=42\">the board</a> and "
        "<span class=\"hl-yellow\" style=\"font-size: 14px\">this highlight</span>.</p>"
        "<ul><li><p><input type=\"checkbox\" checked=\"\">Send the draft</p></li>"
        "<li><p><input type=\"checkbox\">Book the room &amp; the projector</p></li></ul>"
        "<table><tbody><tr><th>Site</th><th>Owner</th></tr>"
        "<tr><td>North</td><td colspan=\"2\">Ana</td></tr></tbody></table>"
        "<pre><code>for (int i = 0; i &lt; n; ++i) {\n  total += v[i];\n}</code></pre>"
        "<p>Picture: <img src=\"" + pic + "\"> and <code>inline code</code> text.</p>"
        "<blockquote><p>A quoted line with <u>underline</u> and <s>strike</s>.</p></blockquote>";
    std::string out;
    while (out.size() + block.size() <= 1'048'576) out += block;
    return out;
  }();
  return body;
}

void BM_GumboParseAlone(benchmark::State& state) {
  const std::string& html = body_1mib();
  GumboOptions options = kGumboDefaultOptions;
  options.fragment_context = GUMBO_TAG_DIV;
  options.max_errors = 0;
  for (auto _ : state) {
    GumboOutput* out = gumbo_parse_with_options(&options, html.data(), html.size());
    benchmark::DoNotOptimize(out);
    gumbo_destroy_output(&options, out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_GumboParseAlone)->Unit(benchmark::kMillisecond);

void BM_SanitiseAndBodyParts(benchmark::State& state) {
  const std::string& html = body_1mib();
  const quillory::KeepPicture keep = quillory::keep_every_picture();
  for (auto _ : state) {
    quillory::BodyParts parts = quillory::body_parts_from_html(html, keep);
    benchmark::DoNotOptimize(parts);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_SanitiseAndBodyParts)->Unit(benchmark::kMillisecond);

// One span with n distinct attribute names, as a hostile body may carry.
void BM_SanitiseManyAttributes(benchmark::State& state) {
  std::string html = "<p><span";
  for (std::int64_t i = 0; i < state.range(0); ++i) html += " a" + std::to_string(i) + "=1";
  html += ">x</span></p>";
  const quillory::KeepPicture keep = quillory::keep_every_picture();
  for (auto _ : state) {
    quillory::BodyParts parts = quillory::body_parts_from_html(html, keep);
    benchmark::DoNotOptimize(parts);
  }
}
BENCHMARK(BM_SanitiseManyAttributes)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_per_item("sanitising one tag's attributes, per attribute", "BM_SanitiseManyAttributes/1000", 1'000,
                     "BM_SanitiseManyAttributes/10000", 10'000, 1.3);
  });
}
