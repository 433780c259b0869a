// The listing behind a stack's text export: the stack's live notes (neither
// archived nor trashed), oldest first with ties by id, each with its body as
// the batch body load hands it out, leaving out the notes sealed in the Vault
// and counting them so the export can say how many it skipped.
//
// One write transaction, since the body load may bring a stored body up to
// date; the note list and the bodies are therefore one consistent snapshot.
// Any thread may call it with a shared Store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/records/body_record.h"
#include "core/store/store.h"

namespace quillory {

struct StackExportEntry {
  std::string note_id;
  Body body;  // plain_text is what the exported file shows for the note

  bool operator==(const StackExportEntry&) const = default;
};

struct StackExportListing {
  std::vector<StackExportEntry> notes;  // export order
  std::uint64_t sealed_count = 0;       // live notes left out as sealed

  bool operator==(const StackExportListing&) const = default;
};

// `not_found` when the stack does not exist (an archived stack is listed like
// any other) or when a live unsealed note has no body row.
[[nodiscard]] Result<StackExportListing> export_stack_tx(const Store& store, std::string_view stack_id);

}  // namespace quillory
