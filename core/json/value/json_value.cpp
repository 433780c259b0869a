/*
 * Holds the single explicit instantiation that the header's extern template declaration relies on.
 */
#include "core/json/value/json_value.h"

template class nlohmann::basic_json<>;
