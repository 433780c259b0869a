// One row of an HTML table from one line of text copied out of a
// spreadsheet: cells at every tab, each escaped and wrapped in "<td><p>".
// Smart paste builds its tables from it. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillory {

// "<tr>" + "<td><p>{cell}</p></td>" per tab-separated cell + "</tr>"; an
// empty line and a trailing tab each give an empty cell.
[[nodiscard]] std::string tsv_line_to_table_row(std::string_view line);

}  // namespace quillory
