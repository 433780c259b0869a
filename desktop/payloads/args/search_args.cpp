/*
 * Reads the `query` argument of the stream and search commands. Each argument function names the
 * same payload key but a different type, and the json_read overload for that type passes the JSON
 * to its record, which is built on the first call and shared afterwards.
 */
#include "desktop/payloads/args/search_args.h"

#include "core/json/json_record.h"

namespace quillory {

namespace {

const JsonRecord<StreamQuery>& stream_query_record() {
  // The order here fixes the array form: ["s1","pinned","oldest","work"] fills stack id, filter,
  // sort and tag. A new field belongs at the end, with a default, or existing arrays change
  // meaning or become too short.
  static const JsonRecord<StreamQuery> record("StreamQuery", {
                                                                 json_field("stackId", &StreamQuery::stack_id).defaulted(),
                                                                 json_field("filter", &StreamQuery::filter).defaulted(),
                                                                 json_field("sort", &StreamQuery::sort).defaulted(),
                                                                 json_field("tag", &StreamQuery::tag).defaulted(),
                                                             });
  return record;
}

const JsonRecord<SearchQuery>& search_query_record() {
  // With both fields defaulted, ["milk"] is a complete query whose limit stays at the 50 of a
  // fresh SearchQuery.
  static const JsonRecord<SearchQuery> record("SearchQuery", {
                                                                 json_field("text", &SearchQuery::text).defaulted(),
                                                                 json_field("limit", &SearchQuery::limit).defaulted(),
                                                             });
  return record;
}

}  // namespace

JsonStatus json_read(const JsonView& v, StreamQuery& out) { return stream_query_record().read(v, out); }
JsonStatus json_read(const JsonView& v, SearchQuery& out) { return search_query_record().read(v, out); }

ArgResult<StreamQuery> ipc_arg_stream_query(std::string_view command, const InvokePayload& payload) {
  return read_arg<StreamQuery>(command, "query", payload);
}

ArgResult<SearchQuery> ipc_arg_search_query(std::string_view command, const InvokePayload& payload) {
  return read_arg<SearchQuery>(command, "query", payload);
}

}  // namespace quillory
