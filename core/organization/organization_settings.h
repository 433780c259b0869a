// The organisation settings record, stored as a JSON object under the
// settings key "organization".
//
// Reading never fails on the stored value: a missing row, text that is not a
// JSON object, or a member of the wrong type falls back to that field's
// default (switches on, no tendAfter). Saving edits the stored object in one
// write transaction, so members of other names survive. The load runs on the
// caller's connection (under the connection lock); the save takes the lock.
#pragma once

#include "core/errors/errors.h"
#include "core/organization/organization_types.h"
#include "core/store/connection.h"
#include "core/store/store.h"

namespace quillory {

[[nodiscard]] Result<OrganizationSettings> organization_settings_load(Connection& conn);
// The same as a store read, under the connection lock.
[[nodiscard]] Result<OrganizationSettings> store_read_organization_settings(const Store& store);

[[nodiscard]] Result<OrganizationSettings> organization_settings_save(const Store& store,
                                                                      const OrganizationSettingsPatch& patch);

}  // namespace quillory
