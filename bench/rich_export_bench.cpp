// The rich export against its bare libraries, in memory (no store):
//   the Markdown of a 5,000-note stack (about 10 MB of stored bodies) next
//   to gumbo parsing the same bodies alone; the floor line is the export
//   sanitiser the export must run on every body (two parses of its own);
//   the ZIP bundle of that stack with 200 pictures next to deflating the
//   same entries bare with zlib at the same level; the floor line adds the
//   Markdown the bundle's notes.md must render to the bare deflate.
#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/body/sanitize.h"
#include "core/crypto/sha256.h"
#include "core/export/rich/export_bundle.h"
#include "core/export/rich/export_notes.h"

namespace {

using namespace quillory;

constexpr int kNotes = 5'000;
// With a picture on every 25th of 5,000 notes, 200 notes show one, so each picture is shown
// exactly once.
constexpr int kPictures = 200;

std::vector<std::string> palette() {
  return std::vector<std::string>(kExportPaletteSize, "#123456");
}

// Picture bytes: a PNG signature and 48 KiB of half-compressible content.
std::vector<std::uint8_t> picture(int n) {
  std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Each picture needs its own seed: its id is the hash of its bytes, and two equal pictures would
  // fall together into one entry of the set.
  std::uint32_t x = 2654435761u * static_cast<std::uint32_t>(n + 1);
  for (int i = 0; i < 48 * 1024; ++i) {
    x = x * 1664525u + 1013904223u;
    // Even positions take the generator's top byte, which hardly compresses. Odd positions take
    // the low four bits of the index, so they repeat 1, 3, 5 up to 15 and compress well.
    b.push_back(i % 2 == 0 ? static_cast<std::uint8_t>(x >> 24) : static_cast<std::uint8_t>(i & 0x0f));
  }
  return b;
}

// One stored body of about 2 KB in the editor's shape; every 25th shows a picture.
std::string body(int n, const std::vector<std::string>& ids) {
  std::string html = "<h2>Note " + std::to_string(n) + "</h2><p>Met with the <strong>design</strong> team about the "
                     "<em>new</em> layout; see <a href=\"https://example.com/board?id=" + std::to_string(n) +
                     "\">the board</a> and <span class=\"hl-yellow\">this highlight</span>.</p>"
                     "<ul><li><p><input type=\"checkbox\" checked=\"\">Send the draft</p></li>"
                     "<li><p><input type=\"checkbox\">Book the room &amp; the projector</p></li></ul>"
                     "<table><tbody><tr><th>Site</th><th>Owner</th></tr><tr><td>North</td><td>Ana</td></tr>"
                     "</tbody></table><pre><code>for (int i = 0; i &lt; n; ++i) {\n  total += v[i];\n}</code></pre>";
  // A filler paragraph is 79 characters long, so the loop ends with a body of 1,900 to 1,978
  // characters, before any picture is added.
  while (html.size() < 1'900) {
    html += "<p>A line of the note with a_snake_name, 1. a number and * stars to escape.</p>";
  }
  // Note 0 shows ids[0], note 25 shows ids[1] and note 4,975 shows ids[199]. Without ids no body
  // gets a picture, and the emptiness test also keeps the modulo from dividing by zero.
  if (!ids.empty() && n % 25 == 0) html += "<p><img src=\"attachment://" + ids[(n / 25) % ids.size()] + "\"></p>";
  return html;
}

// Builds the stack in memory. Pictures come first because the bodies refer to them by id, the
// SHA-256 of their bytes in hex, which is also their key in the set.
ExportSet make_set(bool with_pictures) {
  ExportSet set;
  set.stack.id = "01HZZZZZZZZZZZZZZZZZZZZZA1";
  set.stack.name = "Bench";
  std::vector<std::string> ids;
  if (with_pictures) {
    for (int i = 0; i < kPictures; ++i) {
      auto bytes = picture(i);
      const std::string id = sha256_hex(bytes);
      ids.push_back(id);
      set.pictures.emplace(id, ExportPicture{"image/png", SecretBytes(std::span<const std::uint8_t>(bytes))});
    }
  }
  for (int n = 0; n < kNotes; ++n) {
    Note note;
    note.id = "note" + std::to_string(n);
    note.stack_id = set.stack.id;
    Body b;
    b.note_id = note.id;
    // The body is sanitised once here, outside the timed loops, so the benchmarks work on
    // sanitised HTML. The picture rule passed in keeps the attachment images in it.
    b.html = body_sanitize_html(body(n, ids), keep_every_picture());
    b.plain_text = "plain text of note " + std::to_string(n);
    note.body = std::move(b);
    set.notes.push_back(std::move(note));
  }
  return set;
}

// Built on the first call and then shared, so the Markdown, gumbo and sanitiser runs read the very
// same bodies. The benchmarks call it ahead of their loops, which keeps the building out of the
// times.
const ExportSet& text_set() {
  static const ExportSet set = make_set(false);
  return set;
}
const ExportSet& picture_set() {
  static const ExportSet set = make_set(true);
  return set;
}

// Counts the HTML that goes in, not the output, so the throughput of the export and of the bare
// parse can be compared directly.
std::size_t body_bytes(const ExportSet& set) {
  std::size_t n = 0;
  for (const Note& note : set.notes) n += note.body->html.size();
  return n;
}

void BM_MarkdownExport(benchmark::State& state) {
  const auto& set = text_set();
  const auto colours = palette();
  for (auto _ : state) {
    auto md = export_join_markdown_notes(set, false, true, colours);
    benchmark::DoNotOptimize(md);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body_bytes(set)));
}
BENCHMARK(BM_MarkdownExport)->Unit(benchmark::kMillisecond);

void BM_GumboParseBodies(benchmark::State& state) {
  const auto& set = text_set();
  GumboOptions options = kGumboDefaultOptions;
  // The bodies are fragments, so they are parsed as the content of a div and not as whole
  // documents. With max_errors at 0 the parser records no parse errors.
  options.fragment_context = GUMBO_TAG_DIV;
  options.max_errors = 0;
  for (auto _ : state) {
    for (const Note& note : set.notes) {
      GumboOutput* out = gumbo_parse_with_options(&options, note.body->html.data(), note.body->html.size());
      benchmark::DoNotOptimize(out);
      // Freeing the tree is part of the timed work. It takes the same options as the parse because
      // they carry the allocator functions.
      gumbo_destroy_output(&options, out);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body_bytes(set)));
}
BENCHMARK(BM_GumboParseBodies)->Unit(benchmark::kMillisecond);

void BM_ExportSanitiserAlone(benchmark::State& state) {
  const auto& set = text_set();
  const KeepPicture keep = keep_every_picture();
  for (auto _ : state) {
    for (const Note& note : set.notes) {
      auto clean = body_sanitize(note.body->html, keep, SanitizeOptions{.secret = true});
      benchmark::DoNotOptimize(clean);
    }
  }
}
BENCHMARK(BM_ExportSanitiserAlone)->Unit(benchmark::kMillisecond);

void BM_ZipBundle(benchmark::State& state) {
  const auto& set = picture_set();
  const auto colours = palette();
  for (auto _ : state) {
    auto zip = export_stack_bundle(std::span(&set, 1), false, colours);
    benchmark::DoNotOptimize(zip);
  }
}
BENCHMARK(BM_ZipBundle)->Unit(benchmark::kMillisecond);

// The bundle's entries, made once.
const std::vector<std::string>& bundle_entries() {
  // Puts together by hand what the bundle is compared with: the stack's JSON, one JSON line per
  // note, the Markdown, the plain text, then the pictures, 204 entries in all. The static keeps
  // them, so callers that fetch them before their loop do not time this work.
  static const std::vector<std::string> entries = [] {
    const auto& set = picture_set();
    std::vector<std::string> out;
    out.push_back(export_stack_write_json(set.stack));
    std::string jsonl, txt;
    for (const Note& n : set.notes) {
      jsonl += export_note_write_json(n) + "\n";
      txt += n.body->plain_text + "\n\n";
    }
    out.push_back(jsonl);
    out.push_back(*export_join_markdown_notes(set, false, false, palette()));
    out.push_back(txt);
    for (const auto& [id, p] : set.pictures) out.emplace_back(p.bytes.view());
    return out;
  }();
  return entries;
}

void deflate_all(const std::vector<std::string>& entries) {
  for (const std::string& e : entries) {
    z_stream z{};
    // Negative window bits give a raw deflate stream without the zlib header and trailer, the form
    // ZIP entries use. Each entry gets a stream of its own.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the stream's settings, so it is asked for after the init. A buffer of
    // that size lets a single deflate call with Z_FINISH take the whole entry.
    std::vector<Bytef> out(deflateBound(&z, e.size()));
    // zlib declares its input pointer without const by default but does not write through it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.data()));
    z.avail_in = static_cast<uInt>(e.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    deflateEnd(&z);
    benchmark::DoNotOptimize(out);
  }
}

void BM_BareZlibEntries(benchmark::State& state) {
  const auto& entries = bundle_entries();
  for (auto _ : state) deflate_all(entries);
}
BENCHMARK(BM_BareZlibEntries)->Unit(benchmark::kMillisecond);

void BM_BundleFloorMarkdownThenZlib(benchmark::State& state) {
  const auto& set = picture_set();
  const auto& entries = bundle_entries();
  const auto colours = palette();
  for (auto _ : state) {
    // The rendered text is dropped after its cost is counted; the entries deflated next already
    // hold a copy of the same Markdown.
    auto md = export_join_markdown_notes(set, false, false, colours);
    benchmark::DoNotOptimize(md);
    deflate_all(entries);
  }
}
BENCHMARK(BM_BundleFloorMarkdownThenZlib)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The names must match the registered functions exactly. A benchmark that was filtered out, or a
  // name that does not match, makes its line disappear without a message.
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_ratio("Markdown of 5,000 notes (10 MB) vs gumbo parse alone", "BM_MarkdownExport", "BM_GumboParseBodies", 2.0);
    // The floor lines use the same base and target as the line above them, so they show how much
    // of the allowed ratio is taken up by work the export cannot avoid.
    r.print_ratio("  floor: the export sanitiser alone vs gumbo parse", "BM_ExportSanitiserAlone", "BM_GumboParseBodies",
                  2.0);
    r.print_ratio("ZIP bundle, 200 pictures vs bare zlib of the entries", "BM_ZipBundle", "BM_BareZlibEntries", 1.5);
    r.print_ratio("  floor: notes.md rendering + bare zlib vs bare zlib", "BM_BundleFloorMarkdownThenZlib",
                  "BM_BareZlibEntries", 1.5);
  });
}
