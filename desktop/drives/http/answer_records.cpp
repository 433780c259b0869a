/*
 * Turns the JSON bodies of Google Drive, OneDrive and OAuth answers, and the saved sign-in, into
 * plain structs, and writes the sign-in back to JSON. The typed readers go through decode, which
 * parses the body and hands its root to a record: a table that ties JSON names to struct members.
 * Each table is a function-local static, built on first use and shared by later calls. Members
 * that a table doesn't name are passed over, so a service may add some. Secrets are read and
 * written through strings that are wiped on the way out.
 */
#include "desktop/drives/http/answer_records.h"

#include "core/errors/try.h"
#include "core/json/json_read.h"
#include "core/json/json_record.h"
#include "core/json/json_writer.h"

namespace quillory::desktop {

namespace {

// Objects only: no answer we read comes as an array of its members.
constexpr JsonRecordOptions kObjectsOnly{.deny_unknown = false, .array_form = false};

// Any value but null is present; its content is not kept.
JsonStatus read_presence(const JsonView& v, bool& out) {
  // Used where the mere presence of a member tells something: {"file":{}} gives true and
  // {"file":null} gives false. Even {"file":false} counts as present.
  out = !v.is_null();
  return {};
}

// A null means that there is no secret and clears the old one. A value that can't be read is an
// error and leaves out unchanged, because it is first read into a local.
JsonStatus read_optional_secret(const JsonView& v, std::optional<SecretText>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  SecretText secret;
  QUILLORY_TRY(json_read_secret(v, secret));
  out = std::move(secret);
  return {};
}

// Records are only read here; their writer slot stays unused.
template <class M>
auto no_write() {
  return [](JsonWriter&, const M&) {};
}

// A list whose elements are read by a record of their own.
template <class T>
auto record_list(const JsonRecord<T>& (*record)()) {
  // Holds the function and not the record, so the element's table is first built when an element
  // is read. Elements are appended without clearing out, which decode hands over empty. One
  // unreadable element fails the whole list.
  return [record](const JsonView& v, std::vector<T>& out) -> JsonStatus {
    if (!v.is_array()) return json_fail(v.invalid_type("a sequence"));
    return v.for_each_element([&](std::size_t, const JsonView& e) -> JsonStatus {
      T item;
      QUILLORY_TRY(record().read(e, item));
      out.push_back(std::move(item));
      return {};
    });
  };
}

// Broken JSON and a body that doesn't fit the record both end as an error, so no half-filled
// struct gets out. T is value-initialized, so that members missing from the body don't hold stray
// values.
template <class T>
JsonResult<T> decode(std::string_view body, const JsonRecord<T>& record) {
  QUILLORY_TRY_ASSIGN(auto doc, JsonDocument::parse(body));
  T out{};
  QUILLORY_TRY(record.read(doc.root(), out));
  return out;
}

// Most members are defaulted because answers differ in what they carry: searches don't ask for
// parents, and uploads ask for just the id and checksum. Callers that depend on a member must
// check it, as read_file_answer does.
const JsonRecord<GoogleItem>& google_item_record() {
  static const JsonRecord<GoogleItem> record(
      "GoogleItem",
      {
          json_field("id", &GoogleItem::id).defaulted(),
          json_field("name", &GoogleItem::name).defaulted(),
          json_field("mimeType", &GoogleItem::mime_type).defaulted(),
          json_field("size", &GoogleItem::size),
          json_field("md5Checksum", &GoogleItem::md5_checksum).defaulted(),
          json_field("createdTime", &GoogleItem::created_time).defaulted(),
          json_field("modifiedTime", &GoogleItem::modified_time).defaulted(),
          json_field("trashed", &GoogleItem::trashed).defaulted(),
          json_field("parents", &GoogleItem::parents).defaulted(),
      },
      kObjectsOnly);
  return record;
}

// A page without files reads as an empty one. A page without nextPageToken is the last, which is
// how list_query knows when to stop.
const JsonRecord<GooglePage>& google_page_record() {
  static const JsonRecord<GooglePage> record(
      "GooglePage",
      {
          json_field("files", &GooglePage::files, record_list(google_item_record), no_write<std::vector<GoogleItem>>()).defaulted(),
          json_field("nextPageToken", &GooglePage::next_page_token),
      },
      kObjectsOnly);
  return record;
}

// OneDrive marks an item as a file or a folder by an object under that name. Only its presence is
// kept, not its content.
const JsonRecord<OneDriveItem>& onedrive_item_record() {
  static const JsonRecord<OneDriveItem> record(
      "OneDriveItem",
      {
          json_field("id", &OneDriveItem::id).defaulted(),
          json_field("name", &OneDriveItem::name).defaulted(),
          json_field("size", &OneDriveItem::size).defaulted(),
          json_field("cTag", &OneDriveItem::c_tag).defaulted(),
          json_field("file", &OneDriveItem::file, read_presence, no_write<bool>()).defaulted(),
          json_field("folder", &OneDriveItem::folder, read_presence, no_write<bool>()).defaulted(),
      },
      kObjectsOnly);
  return record;
}

// OneDrive's next link is a complete address for the following page, unlike Google's token, which
// has to be added to the original query.
const JsonRecord<OneDrivePage>& onedrive_page_record() {
  static const JsonRecord<OneDrivePage> record(
      "OneDrivePage",
      {
          json_field("value", &OneDrivePage::value, record_list(onedrive_item_record), no_write<std::vector<OneDriveItem>>()),
          json_field("@odata.nextLink", &OneDrivePage::next_link),
      },
      kObjectsOnly);
  return record;
}

const JsonRecord<UploadSession>& session_record() {
  static const JsonRecord<UploadSession> record("Session", {json_field("uploadUrl", &UploadSession::upload_url)},
                                                kObjectsOnly);
  return record;
}

// An answer without an access token is useless and fails. The refresh token may be absent, since
// OAuth lets a provider leave it out of a refresh answer when the old one stays in use.
const JsonRecord<Tokens>& tokens_record() {
  static const JsonRecord<Tokens> record(
      "Tokens",
      {
          json_field("access_token", &Tokens::access_token, json_read_secret, no_write<SecretText>()).required(),
          json_field("expires_in", &Tokens::expires_in).defaulted(),
          json_field("refresh_token", &Tokens::refresh_token, read_optional_secret,
                     no_write<std::optional<SecretText>>()),
      },
      kObjectsOnly);
  return record;
}

// Keeps only the OAuth error code, such as invalid_grant; a description sent with it is ignored.
const JsonRecord<Refusal>& refusal_record() {
  static const JsonRecord<Refusal> record("Refusal", {json_field("error", &Refusal::error)}, kObjectsOnly);
  return record;
}

// These names must match the ones that account_saved_to_json writes. Changing one side alone would
// make saved sign-ins unreadable.
const JsonRecord<SavedAccount>& saved_record() {
  static const JsonRecord<SavedAccount> record(
      "Saved",
      {
          json_field("account", &SavedAccount::account),
          json_field("refresh", &SavedAccount::refresh, json_read_secret, no_write<SecretText>()).required(),
      },
      kObjectsOnly);
  return record;
}

}  // namespace

// The guard stands before the read, so the plain text is wiped on the error return as well. It is
// declared after the string and therefore runs while the string still exists.
JsonStatus json_read_secret(const JsonView& v, SecretText& out) {
  std::string text;
  WipeOnExit wipe(text);
  QUILLORY_TRY(json_read(v, text));
  out = SecretText(text);
  return {};
}

JsonResult<GoogleItem> google_item_from_json(std::string_view body) { return decode(body, google_item_record()); }
JsonResult<GooglePage> google_page_from_json(std::string_view body) { return decode(body, google_page_record()); }
JsonResult<OneDriveItem> onedrive_item_from_json(std::string_view body) {
  return decode(body, onedrive_item_record());
}
JsonResult<OneDrivePage> onedrive_page_from_json(std::string_view body) {
  return decode(body, onedrive_page_record());
}
JsonResult<UploadSession> onedrive_session_from_json(std::string_view body) { return decode(body, session_record()); }
JsonResult<Tokens> oauth_tokens_from_json(std::string_view body) { return decode(body, tokens_record()); }
JsonResult<Refusal> oauth_refusal_from_json(std::string_view body) { return decode(body, refusal_record()); }
JsonResult<SavedAccount> account_saved_from_json(std::string_view body) { return decode(body, saved_record()); }
JsonResult<nlohmann::json> json_value_from_slice(std::string_view body) { return json_parse_value(body); }

// Written by hand into one string so that the plain text of the refresh token stays in a buffer
// that the guard wipes.
SecretText account_saved_to_json(const SavedAccount& saved) {
  std::string text;
  WipeOnExit wipe(text);
  const std::string_view account_key = R"({"account":)";
  const std::string_view refresh_key = R"(,"refresh":)";
  // Reserves the exact length, because a string that grows moves to a new buffer and would leave
  // the token unwiped in the old one. For account ab and token xy that is 11 + 4 + 11 + 4 + 1 = 31
  // chars, the last being the closing brace. Any new member must be added to this sum.
  text.reserve(account_key.size() + json_quoted_size(saved.account) + refresh_key.size() +
               json_quoted_size(saved.refresh.view()) + 1);
  text.append(account_key);
  json_append_quoted(text, saved.account);
  text.append(refresh_key);
  json_append_quoted(text, saved.refresh.view());
  text.push_back('}');
  return SecretText(text);
}

}  // namespace quillory::desktop
