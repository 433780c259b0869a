#include "core/sync/cycle/own_write_list.h"

#include <algorithm>
#include <utility>

#include "core/json/json_view.h"

namespace quillory {
namespace {

// Eight entries of 256 plain bytes take 2,073 bytes written compactly; a
// longer text is not one this program wrote and is not parsed at all.
constexpr std::size_t kListTextMaxBytes = 2'082;
constexpr std::size_t kEntryMaxBytes = 256;

void keep_last(std::vector<std::string>& list) {
  if (list.size() > kOwnWritesKept) list.erase(list.begin(), list.end() - kOwnWritesKept);
}

}  // namespace

std::vector<std::string> sync_string_list_from_text(std::string_view text) {
  std::vector<std::string> out;
  if (text.size() > kListTextMaxBytes) return out;
  auto doc = JsonDocument::parse(text);
  if (!doc || !doc->root().is_array()) return out;
  const JsonStatus walked = doc->root().for_each_element([&out](std::size_t, const JsonView& element) -> JsonStatus {
    if (element.is_string() && element.as_string().size() <= kEntryMaxBytes) out.emplace_back(element.as_string());
    return {};
  });
  if (!walked) return {};
  keep_last(out);
  return out;
}

void sync_own_write_push(std::vector<std::string>& list, std::string item) {
  std::erase(list, item);
  list.push_back(std::move(item));
  keep_last(list);
}

}  // namespace quillory
