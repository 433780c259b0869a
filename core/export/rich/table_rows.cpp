/*
 * Builds the row by consuming the line from the front; n tabs give n + 1 cells.
 */
#include "core/export/rich/table_rows.h"

#include "core/text/html_escape.h"

namespace quillory {

std::string tsv_line_to_table_row(std::string_view line) {
  std::string out = "<tr>";
  while (true) {
    const std::size_t tab = line.find('\t');
    out += "<td><p>";
    // Without a tab, substr(0, npos) takes the rest.
    out += html_escape_text(line.substr(0, tab));
    out += "</p></td>";
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  out += "</tr>";
  return out;
}

}  // namespace quillory
