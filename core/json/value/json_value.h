// The JSON library's value type, nlohmann::json. Include this header, not the
// library's own: its members are compiled once, in json_value.cpp, rather
// than again in every unit that uses them.
#pragma once

#include <nlohmann/json.hpp>

extern template class nlohmann::basic_json<>;
