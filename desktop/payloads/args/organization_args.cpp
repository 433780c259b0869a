/*
 * Turns the `patch` argument of a command into an OrganizationSettingsPatch: the argument function
 * names the payload key and the wanted type, and json_read hands the JSON to one record, built on
 * first use and then shared, that ties six keys to members.
 */
#include "desktop/payloads/args/organization_args.h"

#include "core/json/json_record.h"

namespace quillory {

namespace {

const JsonRecord<OrganizationSettingsPatch>& organization_patch_record() {
  using P = OrganizationSettingsPatch;
  // The order of the fields is also their position in the array form: [true,null,null,null,null]
  // sets tags and leaves later, the sixth, at its default. Moving a line changes what such an
  // array means.
  static const JsonRecord<P> record("OrganizationSettingsPatch", {
                                                                     json_field("tags", &P::tags),
                                                                     json_field("stacks", &P::stacks),
                                                                     json_field("duplicates", &P::duplicates),
                                                                     json_field("archive", &P::archive),
                                                                     json_field("tend", &P::tend),
                                                                     json_field("later", &P::later).defaulted(),
                                                                 });
  return record;
}

}  // namespace

JsonStatus json_read(const JsonView& v, OrganizationSettingsPatch& out) {
  return organization_patch_record().read(v, out);
}

ArgResult<OrganizationSettingsPatch> ipc_arg_organization_settings_patch(std::string_view command,
                                                                         const InvokePayload& payload) {
  return read_arg<OrganizationSettingsPatch>(command, "patch", payload);
}

}  // namespace quillory
