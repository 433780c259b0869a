// The "zip" export: one folder per stack ("stack-0001", ...) holding
// stack.json (pretty), notes.jsonl (one compact note per line), notes.md
// (pictures as relative "attachments/{id}" paths), notes.txt (plain texts,
// one blank line apart) and "attachments/{id}" for each picture in id order.
// Built in memory through ZipWriter, so two exports of the same data are
// byte-identical. Pure over its records; any thread.
#pragma once

#include <span>
#include <string>

#include "core/crypto/secret_bytes.h"
#include "core/errors/errors.h"
#include "core/export/rich/export_notes.h"

namespace quillory {

// "stack-" and the 1-based position, zero-padded to four digits at least.
[[nodiscard]] std::string export_bundle_folder(std::size_t position);

[[nodiscard]] Result<SecretBytes> export_stack_bundle(std::span<const ExportSet> stacks, bool spans,
                                                      std::span<const std::string> palette);

}  // namespace quillory
