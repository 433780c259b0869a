// A member of an argument record that is only ever read.
//
// The record descriptors of core/json describe reading and writing at once;
// argument records that the page sends and nothing writes back (a planned
// import file, the editor menu state ...) still need a member writer, which
// here is never run. Use read_only_field where a member's type has no
// json_write of its own.
#pragma once

#include <string_view>

#include "core/json/json_read.h"
#include "core/json/json_record.h"
#include "core/json/json_view.h"
#include "core/json/json_writer.h"

namespace quillory {

template <class T, class M>
[[nodiscard]] JsonField<T> read_only_field(std::string_view name, M T::*member) {
  return json_field(
      name, member, [](const JsonView& v, M& m) { return json_read(v, m); }, [](JsonWriter& w, const M&) { w.null(); });
}

}  // namespace quillory
