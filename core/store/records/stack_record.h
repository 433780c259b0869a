// Stack: a named, coloured collection of notes, as the stacks store answers
// it; NewStack and StackPatch, the arguments of creating and updating one.
//
// JSON of a Stack (the export bundle's "stack.json" is its pretty form):
// {"id","name","color","sort","theme","view","sync","filters","claude",
// "archivedAt","createdAt","modifiedAt"}; colour, theme and archive time are
// null when absent, "filters" follows StackFilters (no "tag" without a tag).
#pragma once

#include <optional>
#include <string>

#include "core/json/json_patch.h"
#include "core/json/json_writer.h"
#include "core/json/store_enums.h"
#include "core/store/records/stack_filters.h"
#include "core/time/time.h"

namespace quillory {

struct Stack {
  std::string id;
  std::string name;
  std::optional<PaperColor> color;
  double sort = 0.0;
  std::optional<std::string> theme;  // none: the application's theme
  StackView view = StackView::stream;
  StackSync sync = StackSync::off;
  StackFilters filters;
  bool claude = false;  // whether Claude may see the stack
  std::optional<Timestamp> archived_at;
  Timestamp created_at{};
  Timestamp modified_at{};

  bool operator==(const Stack&) const = default;
};

struct NewStack {
  std::string name;
  std::optional<PaperColor> color;  // none: a colour is picked
  std::optional<std::string> theme;

  bool operator==(const NewStack&) const = default;
};

// Each member that is empty leaves its field unchanged; a Patch clears or sets.
struct StackPatch {
  std::optional<std::string> name;
  std::optional<Patch<PaperColor>> color;
  std::optional<Patch<std::string>> theme;
  std::optional<StackView> view;
  std::optional<StackSync> sync;
  std::optional<StackFilters> filters;
  std::optional<bool> claude;

  bool operator==(const StackPatch&) const = default;
};

void json_write(JsonWriter& w, const Stack& stack);
// "stack.json": two-space indent.
[[nodiscard]] std::string export_stack_write_json(const Stack& stack);

}  // namespace quillory
