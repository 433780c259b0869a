// Uploading one picture blob.
#include "core/sync/cycle/blob_upload.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "core/attachments/attachment_files.h"
#include "core/crypto/sha256.h"
#include "core/store/query.h"
#include "core/store/sync_tables/sync_blob_rows.h"
#include "core/sync/files/sync_paths.h"

namespace quillory {

namespace {

// The whole local file, or none when it cannot be read for any reason.
std::optional<std::string> read_picture(const Store& store, std::string_view hash) {
  auto path = attachment_file_path(attachments_dir_of(store.data_dir()), hash);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A read error part way through discards the bytes already read, so a cut-off picture is never
  // returned.
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

Status sync_blob_record_sent(const Store& store, std::string_view stack_id, std::string_view hash) {
  return store_write(store, [&](Connection& c) { return sync_blob_row_add(c, stack_id, hash); });
}

PassStep sync_blob_upload(SyncPassContext& ctx, std::string_view hash) {
  auto path = sync_path_blob(ctx.stack_id, hash);
  if (!path) return pass_finished();  // not a picture id: nothing of it goes to the drive
  auto bytes = read_picture(ctx.store, hash);
  // The hash is the blob's name on the drive, so changed bytes must not go up under it. No row is
  // written, which keeps the picture among those the walk finds missing.
  if (!bytes || sha256_hex(*bytes) != hash) return pass_finished();

  auto put = ctx.drive.put_if_absent(*path, *bytes);
  // A put answered with not_found is taken as a missing folder. It is made and the put repeated
  // once; the second result goes through the same checks below, so another not_found stops the
  // pass.
  if (!put && put.error().is_not_found()) {
    QUILLORY_TRY_ASSIGN(auto folder, sync_path_blobs_folder(ctx.stack_id));
    if (auto made = ctx.drive.create_folder(folder); !made) return pass_stopped(std::move(made.error()));
    put = ctx.drive.put_if_absent(*path, *bytes);
  }
  if (put) {
    ++ctx.report.pictures_sent;
  } else if (put.error().kind != DriveErrorKind::conflict) {
    return pass_stopped(std::move(put.error()));
  }
  // Comes after the drive has the blob. If this write fails, the next attempt meets the conflict
  // and records it then.
  QUILLORY_TRY(sync_blob_record_sent(ctx.store, ctx.stack_id, hash));
  return pass_finished();
}

}  // namespace quillory
