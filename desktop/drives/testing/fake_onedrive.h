// FakeOneDrive: an in-memory OneDrive app root behind a LoopbackServer,
// speaking the Graph subset the client uses: items by path, paged children
// with next links, content by id (optionally through a redirect), simple
// uploads and upload sessions with both conflict behaviours (409 on "fail",
// for a session when its last range arrives; a session can keep part of a
// piece, fail one with 503 or drop its connection, and answers a GET with its
// nextExpectedRanges),
// permanent and recycled deletion, and folder creation.
//
// The conflict behaviour ("fail" or "replace") is read only where Graph
// takes it, and a request that carries it anywhere else is refused with 400:
// a simple upload's in its query (none: replace), an upload session's in its
// body's "item" (none: fail), a new folder's at the top of its body (none:
// fail; "replace" answers the folder already there).
//
//   FakeOneDrive drive;
//   OneDriveClient client(tokens, "key", {.api_base = drive.base()});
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

struct FakeOneDriveItem {
  std::string id;
  std::string name;
  std::string parent;  // empty for the app root
  bool folder = false;
  std::string content;
  std::string c_tag;
  bool recycled = false;
};

class FakeOneDrive {
 public:
  FakeOneDrive();

  [[nodiscard]] LoopbackServer& server() { return server_; }
  // The Graph base address ("http://127.0.0.1:port/v1.0").
  [[nodiscard]] std::string base() const { return server_.base() + "/v1.0"; }

  // The item at a path of names below the app root; none when missing.
  [[nodiscard]] std::optional<FakeOneDriveItem> at(const std::string& path) const;
  // Stores a file, and the folders on its path, as a finished upload would,
  // without sending it: for content a test makes rather than uploads.
  void add_file(const std::string& path, std::string content);
  [[nodiscard]] std::size_t recycled() const;
  // Permanent deletion answers this status (0: allowed).
  void refuse_permanent_delete(std::uint16_t status);
  // The signed-in user's address that the account lookup ("/me") answers.
  void set_account(std::string mail);
  void redirect_content(bool on);
  // Faults of the upload sessions' pieces (part kept, 503, a dropped connection).
  void upload_faults(UploadFaults faults);
  // Every open session is gone, as an expired one is: its pieces answer 404.
  void forget_sessions();

 private:
  FakeAnswer answer(const FakeRequest& request);
  FakeAnswer by_path(const FakeRequest& request, const std::string& rest);
  FakeAnswer by_id(const FakeRequest& request, const std::string& rest);
  FakeAnswer children_page(const FakeRequest& request, const std::string& folder);
  FakeAnswer store(const std::string& folder, const std::string& name, std::string content, bool fail_if_there);
  FakeAnswer piece(const FakeRequest& request, const std::string& session);
  std::optional<std::string> find(const std::string& path) const;
  std::optional<std::string> child(const std::string& folder, const std::string& name) const;
  std::string ensure_folders(const std::vector<std::string>& names);
  std::string new_id();

  struct Session {
    std::string folder;
    std::string name;
    bool fail_if_there = false;
    std::uint64_t total = 0;
    std::string received;
    bool total_known = false;
  };

  mutable std::mutex mutex_;
  std::map<std::string, FakeOneDriveItem> items_;
  std::map<std::string, Session> sessions_;
  std::uint64_t counter_ = 0;
  std::uint16_t refuse_permanent_ = 0;
  std::string account_ = "user@example.com";
  bool redirect_content_ = false;
  PieceFaults faults_;
  LoopbackServer server_;  // last: it stops before the state it serves goes
};

}  // namespace quillory::desktop::testing
