/*
 * Checks the stream and search query readers: which JSON is accepted, what the left-out members
 * become, and the exact message of a refusal.
 */
#include "desktop/payloads/args/search_args.h"

#include <gtest/gtest.h>

#include "desktop/payloads/args/args_test_support.h"

namespace quillory {
namespace {

using test::Rejection;

TEST(QueryArgs, EveryMemberHasADefault) {
  EXPECT_EQ(test::read_accepted(ipc_arg_stream_query, "stream_index", "query", "{}"), StreamQuery{});
  // The tag is optional, so null equals leaving it out; the refusals below show that stackId and
  // filter do not allow this.
  EXPECT_EQ(test::read_accepted(ipc_arg_stream_query, "stream_index", "query", R"({"tag":null})"), StreamQuery{});
  const auto sorted = test::read_accepted(ipc_arg_stream_query, "stream_index", "query", R"({"sort":"kind"})");
  EXPECT_EQ(sorted, (StreamQuery{"", StreamFilter::all, StreamSort::kind, std::nullopt}));
  EXPECT_EQ(test::read_accepted(ipc_arg_stream_query, "stream_index", "query", R"(["s1","pinned","oldest","work"])"),
            (StreamQuery{"s1", StreamFilter::pinned, StreamSort::oldest, "work"}));

  // The expected limit of 50 is the default, reached once past an unknown `page` key and once from
  // an array that stops after the text.
  const SearchQuery milk{"milk", 50};
  EXPECT_EQ(test::read_accepted(ipc_arg_search_query, "search", "query", R"({"text":"milk","page":2})"), milk);
  EXPECT_EQ(test::read_accepted(ipc_arg_search_query, "search_vault", "query", R"(["milk"])"), milk);
  EXPECT_EQ(test::read_accepted(ipc_arg_search_query, "search", "query", R"({"limit":4294967295})").limit,
            4294967295u);
}

TEST(QueryArgs, Refusals) {
  // The array row is one value too long: four members, five values.
  const Rejection stream[] = {
      {R"({"stackId":null})", "invalid type: null, expected a string"},
      {R"({"filter":null})", "invalid type: null, expected string or map"},
      {"null", "invalid type: null, expected struct StreamQuery"},
      {R"(["s1","all","newest",null,1])", "invalid length 5, expected fewer elements in array"},
  };
  test::expect_rejections(ipc_arg_stream_query, "stream_index", "query", stream);

  // The first row is 2^32, one past the largest u32 accepted above. Range errors read as invalid
  // value, wrong kinds as invalid type, so 2.5 is refused and not rounded.
  const Rejection search[] = {
      {R"({"limit":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"limit":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"limit":2.5})", "invalid type: floating point `2.5`, expected u32"},
      {R"({"limit":null})", "invalid type: null, expected u32"},
      {R"(["milk",10,3])", "invalid length 3, expected fewer elements in array"},
      {"\"milk\"", "invalid type: string \"milk\", expected struct SearchQuery"},
  };
  test::expect_rejections(ipc_arg_search_query, "search", "query", search);
}

}  // namespace
}  // namespace quillory
