// The records read from outside answers: Google Drive's file resource and
// listing page, OneDrive's drive item, children page and upload session, a
// token endpoint's success and refusal answers, and the saved account kept in
// the Secret Service.
//
//   auto page = google_page_from_json(answer.body);
//   if (!page) return drive_answer_unreadable(http, op);
//
// Every decoder reads one JSON object followed only by white space. Keys are
// matched exactly (case included); unknown keys are skipped with their value;
// a known key given twice fails. The texts marked secret are held in
// SecretText, which zeroes them when the record goes, also when decoding
// fails part-way. Pure functions: any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_error.h"
#include "core/json/json_view.h"
#include "core/json/value/json_value.h"
#include "desktop/payloads/secret_text.h"

namespace quillory::desktop {

inline constexpr std::string_view kGoogleFolderType = "application/vnd.google-apps.folder";

struct GoogleItem {
  std::string id;
  std::string name;
  std::string mime_type;
  std::optional<std::string> size;  // decimal text, as Drive writes it
  std::string md5_checksum;
  std::string created_time;
  std::string modified_time;
  bool trashed = false;
  std::vector<std::string> parents;

  [[nodiscard]] bool is_folder() const { return mime_type == kGoogleFolderType; }
};

struct GooglePage {
  std::vector<GoogleItem> files;
  std::optional<std::string> next_page_token;
};

struct OneDriveItem {
  std::string id;
  std::string name;
  std::uint64_t size = 0;
  std::string c_tag;
  bool file = false;    // the facet is present
  bool folder = false;  // the facet is present
};

struct OneDrivePage {
  std::vector<OneDriveItem> value;
  std::optional<std::string> next_link;
};

struct UploadSession {
  std::string upload_url;
};

struct Tokens {
  SecretText access_token;
  std::uint64_t expires_in = 0;
  std::optional<SecretText> refresh_token;
};

struct Refusal {
  std::string error;
};

struct SavedAccount {
  std::string account;
  SecretText refresh;
};

[[nodiscard]] JsonResult<GoogleItem> google_item_from_json(std::string_view body);
[[nodiscard]] JsonResult<GooglePage> google_page_from_json(std::string_view body);
[[nodiscard]] JsonResult<OneDriveItem> onedrive_item_from_json(std::string_view body);
[[nodiscard]] JsonResult<OneDrivePage> onedrive_page_from_json(std::string_view body);
[[nodiscard]] JsonResult<UploadSession> onedrive_session_from_json(std::string_view body);
[[nodiscard]] JsonResult<Tokens> oauth_tokens_from_json(std::string_view body);
[[nodiscard]] JsonResult<Refusal> oauth_refusal_from_json(std::string_view body);
[[nodiscard]] JsonResult<SavedAccount> account_saved_from_json(std::string_view body);
// Any JSON value, under the same reader rules.
[[nodiscard]] JsonResult<nlohmann::json> json_value_from_slice(std::string_view body);

// A JSON string read straight into a SecretText (the plain copy is wiped).
[[nodiscard]] JsonStatus json_read_secret(const JsonView& v, SecretText& out);

// The saved account as its secret text: {"account":..,"refresh":..}, built in
// a buffer of exactly its size.
[[nodiscard]] SecretText account_saved_to_json(const SavedAccount& saved);

}  // namespace quillory::desktop
