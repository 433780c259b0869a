// Keeping the picture folder in step with table attachments.
//
// The reconcile empties `tmp` (debris of writes that never finished), brings
// back from `.trash` the file of every picture whose row exists but whose file
// is missing, and sets aside into `.trash` every file under `attachments`/H2/
// that no row names, once it is a day old: a file younger than that may be the
// file of a picture whose row is about to commit. Loose files directly in
// `attachments` are left alone. File failures are skipped; only reading the
// table can fail. Runs on the caller's connection, inside a write transaction
// (the connection lock keeps writes of new pictures out meanwhile); it drops
// no rows, so its file steps need not wait for a COMMIT.
#pragma once

#include <filesystem>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

[[nodiscard]] Status attachments_reconcile_files(Connection& conn, const std::filesystem::path& attachments_dir);

}  // namespace quillory
