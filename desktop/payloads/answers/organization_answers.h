// The organization records as the page receives them: the settings and the
// hints (the core's OrganizationSettings and OrganizationHints,
// core/organization/organization_types.h).
//
// The core stores the settings in its own form; this header adds the form the
// page receives. Written like every record of this layer
// (data_model_records.h): one compact object, keys in the answer's order,
// every key present, absent optional values as null.
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include "core/json/json_writer.h"
#include "core/organization/organization_types.h"
#include "desktop/payloads/wire_enums.h"

namespace quillory {

void json_write(JsonWriter& w, const OrganizationSettings& v);
void json_write(JsonWriter& w, const OrganizationHint& v);
void json_write(JsonWriter& w, const OrganizationHints& v);

}  // namespace quillory
