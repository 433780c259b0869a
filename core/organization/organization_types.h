// The records of organisation suggestions: the kinds of suggestion, one
// suggestion, a stack's answer, and the settings that steer them.
//
// The kind words (tag, stack, duplicate, similar, stale, done) are both the
// wire form and what the organization_dismissals table stores. Plain values;
// header-only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_enum.h"
#include "core/time/time.h"

namespace quillory {

enum class OrganizationKind : std::uint8_t { tag, stack, duplicate, similar, stale, done };
inline constexpr std::string_view kOrganizationKindNames[] = {"tag", "stack", "duplicate", "similar", "stale", "done"};
constexpr std::span<const std::string_view> json_enum_names(OrganizationKind) { return kOrganizationKindNames; }

struct OrganizationHint {
  std::string noteId;
  std::string excerpt;  // the first 90 characters of the note's text
  OrganizationKind kind = OrganizationKind::tag;
  std::string target;   // tag name, stack id, other note's id, or empty
  std::string label;    // the sentence the page shows

  bool operator==(const OrganizationHint&) const = default;
};

struct OrganizationHints {
  std::vector<OrganizationHint> hints;  // at most 16, in the order built
  bool tendDue = false;

  bool operator==(const OrganizationHints&) const = default;
};

struct OrganizationSettings {
  bool tags = true;
  bool stacks = true;
  bool duplicates = true;  // duplicate and similar
  bool archive = true;     // stale and done
  bool tend = true;
  std::optional<Timestamp> tendAfter;

  bool operator==(const OrganizationSettings&) const = default;
};

// Absent members leave their field unchanged; `later` moves tendAfter a week on.
struct OrganizationSettingsPatch {
  std::optional<bool> tags;
  std::optional<bool> stacks;
  std::optional<bool> duplicates;
  std::optional<bool> archive;
  std::optional<bool> tend;
  bool later = false;
};

}  // namespace quillory
