// A fetched page's title behind a nesting that never closes: the cost per tag
// of a page of 1,000 and of 10,000 nested tags, and the largest page the
// fetch accepts in that shape.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ratio_reporter.h"
#include "core/link_titles/link_title_text.h"

namespace {

using namespace quillory;

// Times the title parser on pages whose title comes after a long run of opening tags, so it must
// get through all of them first. Two page sizes show whether the cost per tag holds steady as
// nesting deepens, and a page filled up to the size limit gives the longest run. Both shapes go
// through one timing loop, and the page is built before that loop starts.
std::string nested_page(const std::string& opener, std::size_t count) {
  std::string page = "<body>";
  for (std::size_t i = 0; i < count; ++i) page += opener;
  return page + "<title>At the end</title>";
}

std::string largest_page(const std::string& opener) {
  std::string page = "<body>";
  const std::string tail = "<title>At the end</title>";
  while (page.size() + opener.size() + tail.size() <= kLinkTitlePageMaxBytes) page += opener;
  return page + tail;
}

void parse(benchmark::State& state, const std::string& page) {
  for (auto _ : state) {
    auto title = link_title_parse(page);
    // A page without a title is reported as an error, not as a timing.
    if (!title) state.SkipWithError("no title");
    benchmark::DoNotOptimize(title);
  }
}

void BM_NestedDivs(benchmark::State& state) {
  parse(state, nested_page("<div>", static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_NestedDivs)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_NestedBold(benchmark::State& state) {
  parse(state, nested_page("<b>", static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_NestedBold)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_LargestPageOfDivs(benchmark::State& state) { parse(state, largest_page("<div>")); }
BENCHMARK(BM_LargestPageOfDivs)->Unit(benchmark::kMillisecond);

void BM_LargestPageOfBold(benchmark::State& state) { parse(state, largest_page("<b>")); }
BENCHMARK(BM_LargestPageOfBold)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    // The /1000 suffix comes from Arg. If 1,000 tags took 1 ms, 10 ms for 10,000 is the same cost
    // per tag, while 100 ms is ten times it, far over 1.3.
    r.print_per_item("page title behind nested <div>, per tag", "BM_NestedDivs/1000", 1'000, "BM_NestedDivs/10000",
                     10'000, 1.3);
    r.print_per_item("page title behind nested <b>, per tag", "BM_NestedBold/1000", 1'000, "BM_NestedBold/10000",
                     10'000, 1.3);
    r.print_time("title of the largest page of nested <div>", "BM_LargestPageOfDivs", 1'000);
    r.print_time("title of the largest page of nested <b>", "BM_LargestPageOfBold", 1'000);
  });
}
