// Detection over large plain texts: the cost must grow linearly with the text.
// Runs kind and hint detection, the secret-like scan and hashtag extraction on
// 1 MiB and 2 MiB of mixed note text, beside one bare PCRE2 scan of the same
// text (the floor any detector pays) for scale.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>

#include "core/detection/detect.h"
#include "core/detection/hashtags.h"
#include "core/detection/patterns.h"
#include "core/detection/secret_like.h"

namespace {

using namespace quillory;

// Lines a notes collection holds: prose, to-dos, links, times, phones,
// colours, tracking numbers, key/value lines, hashtags, paths and code.
constexpr std::array<std::string_view, 16> kLines = {
    "Meeting notes from the planning session with the design team and two guests.",
    "- [ ] call the bank about the card before friday",
    "- [x] send the slides to ann@example.com",
    "See https://example.com/docs/guide?page=2 and www.example.org for details.",
    "Dentist Friday at 3pm, bring the forms.",
    "Phone (212) 555-0199 or 415.555.0123 after 9am.",
    "Brand colours #A1B2C3 and #fff for the header. #design #branding",
    "UPS 1Z999AA10123456784 arrives tomorrow by 5pm.",
    "password: hunter22  api_key=sk_live_abcdefghij0123456789",
    "Standup every weekday at 9:30am in room 4.",
    "C:\\Users\\ann\\Documents\\report.docx",
    "for (int i = 0; i < n; ++i) { total += values[i]; }",
    "Model XR-200 replaces part AB12 in the kit; order Avery 5160 labels.",
    "Pay rent by March 5 no later than noon, then email the landlord.",
    "Quote: the quick brown fox jumps over the lazy dog, again and again.",
    "Write a summary of the project status for Claude to review next week.",
};

// Repeats kLines in order until the text holds at least `bytes` bytes. The last line added can run
// past that size, so the reserve leaves 128 spare bytes, more than the longest line and its
// newline, and the string is not reallocated while it grows.
std::string make_text(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 128);
  std::size_t i = 0;
  while (text.size() < bytes) {
    text += kLines[i % kLines.size()];
    text += '\n';
    ++i;
  }
  // Cuts the overshoot, often in the middle of a line. The lines are plain ASCII, so the text
  // keeps exactly `bytes` bytes and the 2 MiB run gets twice the input of the 1 MiB run.
  text.resize(bytes);
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  return text;
}

// 10 hours into 5 March 2025, built on the first call and then reused. Detection takes the present
// time as an argument; a constant gives lines such as "tomorrow by 5pm" the same input in every
// run, whatever the machine's clock says.
const DateTime& fixed_now() {
  static const DateTime now = time_from_timestamp(Timestamp{std::chrono::sys_days{std::chrono::year{2025} / 3 / 5}} +
                                                  std::chrono::hours{10});
  return now;
}

void BM_DetectAnalyze(benchmark::State& state) {
  const std::string text = make_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Detection d = detect_analyze(text, {}, DetectionOptions{}, fixed_now());
    benchmark::DoNotOptimize(d);
  }
  // Turns the timing into bytes per second, which makes growth easy to read: if 2 MiB takes twice
  // as long as 1 MiB the two rates agree, while a quadratic cost would halve the rate at 2 MiB.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

// The hashtag step takes the Detection as input, so detect_analyze has to run first. The text's
// bytes are counted once per iteration although three calls receive the text, so the rate is that
// of the whole chain.
void BM_DetectWithSecretsAndTags(benchmark::State& state) {
  const std::string text = make_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Detection d = detect_analyze(text, {}, DetectionOptions{}, fixed_now());
    auto secrets = detect_secret_like_spans(text);
    auto tags = detect_hashtags(text, {}, {}, d);
    benchmark::DoNotOptimize(secrets);
    benchmark::DoNotOptimize(tags);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void BM_SecretLikeSpans(benchmark::State& state) {
  const std::string text = make_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto secrets = detect_secret_like_spans(text);
    benchmark::DoNotOptimize(secrets);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

// One PCRE2 pattern over the same text: the bare engine's cost per pass.
void BM_BarePcre2Scan(benchmark::State& state) {
  const std::string text = make_text(static_cast<std::size_t>(state.range(0)));
  // Fetched before the loop, so getting the pattern is not timed. The callback below just counts,
  // which leaves the matching itself as nearly the whole cost.
  const auto& re = detect::patterns::CLOCK_TIME();
  for (auto _ : state) {
    std::size_t n = 0;
    re.for_each(text, [&](const detect::RegexMatch&) { ++n; });
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

constexpr std::int64_t kMiB = 1 << 20;

BENCHMARK(BM_DetectAnalyze)->Arg(kMiB)->Arg(2 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectWithSecretsAndTags)->Arg(kMiB)->Arg(2 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecretLikeSpans)->Arg(kMiB)->Arg(2 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePcre2Scan)->Arg(kMiB)->Arg(2 * kMiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
