// The export step of export_rich: checks the options, gathers each stack's
// export data under the store slot's read lock (opening Vault entries only
// when the user included and confirmed them, under the current session,
// extended), renders the chosen format and answers it with the two counts
// and the session it used.
//
// Threads: blocking-pool threads only.
#pragma once

#include <cstdint>
#include <memory>

#include "core/crypto/secret_bytes.h"
#include "core/vault/vault_session.h"
#include "desktop/app/accessors.h"
#include "desktop/payloads/args/import_export_args.h"

namespace quillory::desktop {

inline constexpr std::string_view kExportPictureMessage = "The export contains an unavailable or damaged picture.";

struct RichExportContent {
  SecretBytes content;  // Markdown, the HTML document ("html", "pdf") or the ZIP bundle
  std::uint64_t exported = 0;
  std::uint64_t omitted = 0;
  std::shared_ptr<const VaultSession> session;  // set only when Vault entries were opened
};

// Whether the format is one of "md", "html", "pdf" and "zip", byte for byte.
[[nodiscard]] bool rich_export_format_known(std::string_view format);

// A core error as the export answers it: the picture problem keeps its
// sentence; everything else, a refused destination included, as
// command_error_from_core gives it.
[[nodiscard]] CommandError rich_export_error(const CoreError& error);

[[nodiscard]] Answer<RichExportContent> export_rich_content(AppState& app, const ExportOptions& options);

}  // namespace quillory::desktop
