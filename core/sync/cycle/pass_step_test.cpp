// Which entries of a stack's folder a pass reads as device folders.
#include "core/sync/cycle/pass_step.h"

#include <gtest/gtest.h>

namespace quillory {
namespace {

TEST(PassStepEntries, ADeviceFolderIsAFolderNamedBy26IdCharacters) {
  struct Case {
    DriveEntry entry;
    bool device;
  };
  const Case cases[] = {
      {{.name = "01HQ3W5X7Y8Z9ABCDEFGHJKMNP", .folder = true}, true},
      {{.name = "01hq3w5x7y8z9abcdefghjkmnp", .folder = true}, true},
      {{.name = "ZZHQ3W5X7Y8Z9ABCDEFGHJKMNP", .folder = true}, true},  // does not decode to 128 bits
      {{.name = "01HQ3W5X7Y8Z9ABCDEFGHJKMNP", .folder = false}, false},
      {{.name = "01HQ3W5X7Y8Z9ABCDEFGHJKMN", .folder = true}, false},
      {{.name = "01HQ3W5X7Y8Z9ABCDEFGHJKMNU", .folder = true}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(drive_entry_is_device_folder(c.entry), c.device) << c.entry.name;
}

}  // namespace
}  // namespace quillory
