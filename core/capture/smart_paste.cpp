// Turning pasted tables and code into body HTML.
#include "core/capture/smart_paste.h"

#include "core/body/plain_text.h"
#include "core/capture/capture_detection.h"
#include "core/export/rich/table_rows.h"
#include "core/text/html_escape.h"
#include "core/text/unicode.h"

namespace quillory {

Result<std::optional<std::string>> smart_paste_convert(std::string_view text) {
  // This check runs on the whole text before any detection, so an oversized paste ends here with
  // an error and not with an empty answer.
  QUILLORY_TRY(body_html_from_plain_text_fits(text));
  const Detection found = capture_detect_plain(text, time_now_local());
  // The secret check comes before the table and code branches, so a table holding a key gets the
  // empty answer too.
  if (!found.hints.secretLike.empty()) return std::optional<std::string>();

  std::string html;
  if (found.hints.table) {
    // Trimming first keeps blank lines around the table from becoming empty rows.
    std::string_view rest = text_trim_white_space(text);
    html = "<table><tbody>";
    while (!rest.empty()) {
      const std::size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      if (!line.empty() && line.back() == '\r' && nl != std::string_view::npos) line.remove_suffix(1);
      html += tsv_line_to_table_row(line);
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
    }
    html += "</tbody></table>";
  } else if (found.hints.codeBlock) {
    html = "<pre><code>" + html_escape_text(text) + "</code></pre>";
  } else {
    return std::optional<std::string>();
  }
  // Escaping and the table tags make the answer longer than the input, so the finished HTML is
  // measured as well.
  if (html.size() > kBodyMaxBytes) return fail(CoreError(ErrorCode::body_too_large));
  return std::optional<std::string>(std::move(html));
}

}  // namespace quillory
