// The selector half of the theme contract: one selector against the scope,
// qualifier, slot and structural token rules. Pure, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillory {

// The breach message, or none when the selector keeps the contract.
[[nodiscard]] std::optional<std::string_view> theme_contract_selector_breach(std::string_view selector,
                                                                             std::string_view theme_id);

}  // namespace quillory
