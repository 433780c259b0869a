// FakeGoogleDrive: an in-memory Google Drive behind a LoopbackServer,
// speaking the subset the client uses: paged searches with the client's
// query forms (404 under a parent that does not exist), folder creation, get
// by id (metadata and content, optionally through a redirect), delete by id,
// multipart and media uploads and resumable sessions (which can keep part of
// a piece, fail one with 503 or drop its connection, and answer a status
// request). Ids, duplicate names, creation and change times, md5 tags and the
// trash (a trashed folder's children count as trashed) are kept as Drive
// keeps them; answers hold only the members `fields` asks for (Drive's
// default few when it asks none), and errors come in Drive's form.
//
//   FakeGoogleDrive drive;                         // starts its own server
//   auto app = drive.add_folder("Quillory", "root");
//   drive.add_file("shared.json", app, "{}");
//   GoogleDriveClient client(tokens, "key", {.api_base = drive.base(), ...});
//
// Threads: safe from the server's threads and the test's at once.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/drives/testing/loopback_server.h"
#include "desktop/drives/testing/upload_faults.h"

namespace quillory::desktop::testing {

struct FakeGoogleFile {
  std::string id;
  std::string name;
  std::string mime_type;
  std::vector<std::string> parents;
  std::string content;
  std::string md5;
  std::string created_time;
  std::string modified_time;
  bool trashed = false;
};

class FakeGoogleDrive {
 public:
  FakeGoogleDrive();

  [[nodiscard]] LoopbackServer& server() { return server_; }
  [[nodiscard]] std::string base() const { return server_.base(); }

  // Set-up; `id` empty draws a fresh one. Times grow with every change.
  std::string add_folder(const std::string& name, const std::string& parent, const std::string& id = {});
  std::string add_file(const std::string& name, const std::string& parent, const std::string& content,
                       const std::string& id = {});
  void trash(const std::string& id);
  // Deleted for good, alone: what it held stays, as the files of other owners
  // stay when Drive deletes their folder.
  void remove(const std::string& id);
  void rename(const std::string& id, const std::string& name);

  [[nodiscard]] std::optional<FakeGoogleFile> item(const std::string& id) const;
  // Items (not trashed) named `name` whose parents hold `parent`.
  [[nodiscard]] std::vector<FakeGoogleFile> children(const std::string& parent, const std::string& name = {}) const;
  // The folder at a path of names from the root (the first of each name); empty when missing.
  [[nodiscard]] std::string folder_at(const std::string& path) const;
  [[nodiscard]] std::size_t size() const;

  // Content reads answer a redirect to a download address first.
  void redirect_content(bool on);
  // The signed-in user's address that the account lookup answers.
  void set_account(std::string email);
  // Faults of the resumable sessions' pieces (a Range that keeps part, 503, a dropped connection).
  void upload_faults(UploadFaults faults);
  // Every open session is gone, as an expired one is: its pieces answer 404.
  void forget_sessions();

 private:
  FakeAnswer answer(const FakeRequest& request);
  FakeAnswer search(const FakeRequest& request);
  FakeAnswer create_folder(const FakeRequest& request);
  FakeAnswer by_id(const FakeRequest& request, const std::string& id);
  FakeAnswer upload(const FakeRequest& request);
  FakeAnswer piece(const FakeRequest& request, const std::string& session);
  std::string next_time();
  std::string next_id();
  FakeGoogleFile& store_new(std::string name, std::string mime, std::vector<std::string> parents, std::string content,
                            std::string id);
  void replace_content(FakeGoogleFile& file, std::string content);

  struct Session {
    std::optional<std::string> replace;  // the replaced file's id
    std::string name;
    std::vector<std::string> parents;
    std::uint64_t total = 0;
    std::string received;
    std::optional<std::string> finished;  // the stored file's id, once every byte came
    std::string fields;                   // what the opening request asked the answer to hold
  };
  // Trashed itself or below a trashed folder.
  [[nodiscard]] bool in_trash(const FakeGoogleFile& f) const;

  mutable std::mutex mutex_;
  std::map<std::string, FakeGoogleFile> items_;
  std::map<std::string, Session> sessions_;
  std::uint64_t clock_ = 0;
  std::uint64_t ids_ = 0;
  bool redirect_content_ = false;
  std::string account_ = "user@example.com";
  PieceFaults faults_;
  LoopbackServer server_;  // last: it stops before the state it serves goes
};

// The md5 of `bytes` as 32 lower-case hex digits.
[[nodiscard]] std::string md5_hex(std::string_view bytes);

}  // namespace quillory::desktop::testing
