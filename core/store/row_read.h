// QUILLORY_READ: one column read into a field inside a row mapper, the
// mapper leaving with the read's failure. For mappers that fill a record of
// many columns, where writing out each check would drown the column list.
#pragma once

#include <utility>

#include "core/store/row.h"

// Stores one column read into `out`, or leaves the mapper with its failure.
#define QUILLORY_READ(out, expr)                               \
  do {                                                         \
    auto quillory_read_value = (expr);                         \
    if (!quillory_read_value) {                                \
      return sql_fail(std::move(quillory_read_value.error())); \
    }                                                          \
    out = std::move(*quillory_read_value);                     \
  } while (false)
