// The store enums' names: exact matching, both JSON forms and column texts.
#include <gtest/gtest.h>

#include "core/json/store_enums.h"
#include "core/json/json_writer.h"

namespace quillory {
namespace {

// Checks the store enums against their name tables and pins the error texts of the readers. The
// template helper walks one enum's names and tests variant to name, name to variant and the
// written JSON string; the first test runs it for seven enums. The other tests use literal names
// to show which near misses are refused and what message each bad JSON shape gives.
template <JsonEnum E>
void expect_names_round_trip() {
  const auto names = enum_names<E>();
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The cast works because the variants have no explicit values: they count from 0 in the order
    // of the name table.
    const auto e = static_cast<E>(i);
    EXPECT_EQ(enum_name(e), names[i]);
    EXPECT_EQ(enum_from_name<E>(names[i]), e);
    EXPECT_EQ(json_to_string(e), "\"" + std::string(names[i]) + "\"");
  }
}

TEST(StoreEnums, EveryNameRoundTrips) {
  expect_names_round_trip<Kind>();
  expect_names_round_trip<KindSource>();
  expect_names_round_trip<PaperColor>();
  expect_names_round_trip<StackView>();
  expect_names_round_trip<StackSync>();
  expect_names_round_trip<StreamFilter>();
  expect_names_round_trip<StreamSort>();
  // The loop takes its expected texts from the tables, so these lines spell out the one name that
  // differs from its identifier.
  EXPECT_EQ(enum_name(Kind::long_), "long");
  EXPECT_EQ(enum_name(StreamFilter::long_), "long");
}

TEST(StoreEnums, MatchingIsExact) {
  EXPECT_EQ(paper_color_ident_from_str("gray"), PaperColor::gray);
  EXPECT_FALSE(paper_color_ident_from_str("grey"));
  // Wrong case, a leading space and a bare prefix each fail: nothing is folded, trimmed or
  // completed.
  EXPECT_FALSE(stack_view_ident_from_str("Grid"));
  EXPECT_FALSE(stack_view_ident_from_str(" grid"));
  EXPECT_FALSE(stack_view_ident_from_str("gri"));
  // Kind uses the singular and StreamFilter the plural, so a name of one must not pass as a name
  // of the other.
  EXPECT_FALSE(stream_filter_ident_from_str("link"));
  EXPECT_FALSE(kind_ident_from_str("links"));
  EXPECT_FALSE(stream_filter_ident_from_str("prompt"));
  EXPECT_FALSE(kind_ident_from_str("prompts"));
  EXPECT_FALSE(kind_from_column_text("Note"));
  EXPECT_EQ(kind_source_from_column_text("manual"), KindSource::manual);
  EXPECT_EQ(stack_sync_from_column_text("onedrive"), StackSync::onedrive);
}

TEST(StoreEnums, GenericValuesAndStrings) {
  EXPECT_EQ(stack_view_from_json_value(nlohmann::json::object({{"grid", nullptr}})).value(), StackView::grid);
  // The right key is not enough: its value must be null.
  EXPECT_EQ(stack_view_from_json_value(nlohmann::json::object({{"grid", 1}})).error().message,
            "invalid type: integer `1`, expected unit");
  // Two members are refused even though both keys are valid names.
  EXPECT_EQ(stack_view_from_json_value(nlohmann::json::object({{"grid", nullptr}, {"stream", nullptr}})).error().message,
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(stream_sort_from_str("Newest").error().message,
            "unknown variant `Newest`, expected one of `newest`, `oldest`, `touched`, `kind`, `manual`");
  EXPECT_EQ(stream_filter_from_str("link").error().message,
            "unknown variant `link`, expected one of `all`, `pinned`, `todo`, `links`, `vault`, `long`, `code`, "
            "`prompts`, `archived`, `trash`");
  EXPECT_EQ(kind_from_json_value(nlohmann::json("links")).error().message,
            "unknown variant `links`, expected one of `note`, `link`, `todo`, `secret`, `part`, `phone`, `color`, "
            "`code`, `prompt`, `long`, `image`, `file`");
  EXPECT_EQ(paper_color_from_str("teal").value(), PaperColor::teal);
  EXPECT_EQ(kind_to_json_value(Kind::long_), nlohmann::json("long"));
  EXPECT_EQ(stream_sort_from_json_value(stream_sort_to_json_value(StreamSort::touched)).value(), StreamSort::touched);
}

}  // namespace
}  // namespace quillory
