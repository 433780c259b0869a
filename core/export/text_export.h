// A stack's live, unsealed notes written as one text file (notes joined by a
// blank line) with its companion beside it (companion.h), and the file then
// remembered in the import tables as if the stack had been imported from it,
// so that importing the file later recognises the notes instead of
// duplicating them.
//
//   auto counts = export_to_file(store, stack_id, "/home/me/notes.txt");
//
// Every check runs before anything is written: the destination and the
// companion path lie outside our folders, are no folder or link, the
// destination is not a file an import read (and no export wrote), not another
// stack's export, and the companion fits its bound. Then the companion, then
// the text file, each through a temporary file. Last, one transaction checks
// that no note changed or was sealed meanwhile (`busy` otherwise, leaving the
// rows as they were) and records the file.
//
// Any thread with a shared Store; blocks on the file system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/store.h"

namespace quillory {

struct TextExportCounts {
  std::uint32_t exported = 0;
  std::uint32_t omitted_vault = 0;  // sealed notes left out

  bool operator==(const TextExportCounts&) const = default;
};

[[nodiscard]] Result<TextExportCounts> export_to_file(const Store& store, std::string_view stack_id,
                                                      const std::filesystem::path& destination);

}  // namespace quillory
