/*
 * Answers OneDrive-style HTTP requests out of a map of items held in memory. Requests that the
 * loopback server passes on enter answer(), which holds one mutex for the whole request and hands
 * it to a handler by path, by id or by upload session. Folders keep no child lists: an item names
 * its parent's id, and a path is walked from the root by scanning the map. File content gets in
 * through store(), from a simple upload, a completed session or add_file(). The private helpers
 * don't lock, so callers must already hold the mutex and mustn't take it again.
 */
#include "core/json/value/json_value.h"
#include "desktop/drives/testing/fake_onedrive.h"

#include <cstdio>

namespace quillory::desktop::testing {

namespace {

constexpr std::string_view kRoot = "approot";

// Escapes are decoded after the cut at slashes, so "%2F" stays inside a name. Empty parts are
// dropped: "/a//b/" gives "a" and "b", and an empty path gives no names, which find() takes as the
// root.
std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    auto end = slash == std::string::npos ? path.size() : slash;
    if (end > start) out.push_back(percent_decode(path.substr(start, end - start)));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out;
}

nlohmann::json describe(const FakeOneDriveItem& item) {
  nlohmann::json j = {{"id", item.id}, {"name", item.name}};
  if (item.folder) {
    j["folder"] = {{"childCount", 0}};
    j["size"] = 0;
  } else {
    j["file"] = {{"mimeType", "application/octet-stream"}};
    j["size"] = item.content.size();
    j["cTag"] = item.c_tag;
  }
  return j;
}

FakeAnswer onedrive_error(std::uint16_t status) {
  return FakeAnswer::json(status, R"({"error":{"code":")" + std::to_string(status) + R"("}})");
}

// The conflict behaviours this fake speaks; none for any other text.
enum class Behaviour : std::uint8_t { fail, replace };

constexpr std::string_view kBehaviourKey = "@microsoft.graph.conflictBehavior";

std::optional<Behaviour> behaviour_named(const std::string& text) {
  if (text == "fail") return Behaviour::fail;
  if (text == "replace") return Behaviour::replace;
  return std::nullopt;
}

// The behaviour a JSON object carries under the key, or `absent` when it has
// none; none when the value is not a behaviour this fake speaks.
std::optional<Behaviour> behaviour_in(const nlohmann::json& object, Behaviour absent) {
  if (!object.is_object() || !object.contains(kBehaviourKey)) return absent;
  const auto& value = object[kBehaviourKey];
  return value.is_string() ? behaviour_named(value.get<std::string>()) : std::nullopt;
}

bool onedrive_authorised(const FakeRequest& r) {
  const std::string auth = r.header("authorization");
  return auth.size() > 7 && auth.starts_with("Bearer ");
}

}  // namespace

FakeOneDrive::FakeOneDrive() : server_([this](const FakeRequest& r) { return answer(r); }) {
  items_[std::string(kRoot)] = FakeOneDriveItem{.id = std::string(kRoot), .name = "Quillory", .parent = {}, .folder = true,
                                                .content = {}, .c_tag = {}, .recycled = false};
}

// Item ids, session ids and content tags draw on the same counter, so a number isn't used twice in
// one drive.
std::string FakeOneDrive::new_id() { return "OD!" + std::to_string(++counter_); }

// Names must match exactly, case included. Recycled items are passed over, which frees a deleted
// item's name for a new item with a new id.
std::optional<std::string> FakeOneDrive::child(const std::string& folder, const std::string& name) const {
  for (const auto& [id, item] : items_) {
    if (!item.recycled && item.parent == folder && item.name == name) return id;
  }
  return std::nullopt;
}

// A missing step ends the walk. Because child() skips recycled items, whatever lies below a
// recycled folder can't be reached by path either, though its own flag stays unset.
std::optional<std::string> FakeOneDrive::find(const std::string& path) const {
  std::string current(kRoot);
  for (const auto& name : split(path)) {
    auto next = child(current, name);
    if (!next) return std::nullopt;
    current = *next;
  }
  return current;
}

std::optional<FakeOneDriveItem> FakeOneDrive::at(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto id = find(path);
  if (!id) return std::nullopt;
  return items_.at(*id);
}

// An empty path stores nothing. A file already there keeps its id and gets the new content; a
// folder of that name makes store() refuse, and that answer is dropped.
void FakeOneDrive::add_file(const std::string& path, std::string content) {
  std::lock_guard lock(mutex_);
  auto names = split(path);
  if (names.empty()) return;
  const std::string name = names.back();
  names.pop_back();
  (void)store(ensure_folders(names), name, std::move(content), false);
}

// Counts marked items only: recycling a folder with three live files in it adds 1, not 4.
std::size_t FakeOneDrive::recycled() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& [id, item] : items_) n += item.recycled ? 1 : 0;
  return n;
}

void FakeOneDrive::refuse_permanent_delete(std::uint16_t status) {
  std::lock_guard lock(mutex_);
  refuse_permanent_ = status;
}

void FakeOneDrive::redirect_content(bool on) {
  std::lock_guard lock(mutex_);
  redirect_content_ = on;
}

// Returns the id of the last name. With "a" present, the names "a", "b", "c" add two items, each
// under the one before; an empty list gives the root.
std::string FakeOneDrive::ensure_folders(const std::vector<std::string>& names) {
  std::string current(kRoot);
  for (const auto& name : names) {
    auto next = child(current, name);
    if (!next) {
      const std::string id = new_id();
      items_[id] = FakeOneDriveItem{.id = id, .name = name, .parent = current, .folder = true, .content = {},
                                    .c_tag = {}, .recycled = false};
      next = id;
    }
    current = *next;
  }
  return current;
}

void FakeOneDrive::set_account(std::string mail) {
  std::lock_guard lock(mutex_);
  account_ = std::move(mail);
}

FakeAnswer FakeOneDrive::answer(const FakeRequest& r) {
  std::lock_guard lock(mutex_);
  const std::string version = "/v1.0";
  // Upload and download addresses lie outside /v1.0 and are matched before the token check, so
  // they work without an Authorization header. The prefix is 11 characters long and the session id
  // follows it.
  if (r.path.starts_with("/upload/od/") && r.method == "PUT") return piece(r, r.path.substr(11));
  if (r.path.starts_with("/upload/od/") && r.method == "GET") {
    auto it = sessions_.find(r.path.substr(11));
    if (it == sessions_.end()) return onedrive_error(404);
    // The count of bytes received is also the offset of the next one: after 10 bytes the array
    // holds "10-".
    return FakeAnswer::json(200, nlohmann::json{{"nextExpectedRanges", {std::to_string(it->second.received.size()) + "-"}}}.dump());
  }
  if (r.path.starts_with("/download/")) {
    auto it = items_.find(percent_decode(r.path.substr(10)));
    return it == items_.end() ? onedrive_error(404) : FakeAnswer::bytes(200, it->second.content);
  }
  if (!r.path.starts_with(version)) return onedrive_error(404);
  if (!onedrive_authorised(r)) return onedrive_error(401);
  const std::string rest = r.path.substr(version.size());
  if (rest == "/me" && r.method == "GET") return FakeAnswer::json(200, nlohmann::json{{"mail", account_}}.dump());
  const std::string special = "/me/drive/special/approot";
  const std::string items = "/me/drive/items/";
  if (rest.starts_with(special)) return by_path(r, rest.substr(special.size()));
  if (rest.starts_with(items)) return by_id(r, rest.substr(items.size()));
  return onedrive_error(404);
}

FakeAnswer FakeOneDrive::by_path(const FakeRequest& r, const std::string& rest) {
  std::string path;
  std::string suffix;
  if (rest.starts_with(":/")) {
    // For ":/a/b.txt:/content" the search from 2 finds the second ":/" at 9, so the path is the 7
    // characters "a/b.txt" and the suffix is "content". Without a second ":/" the rest is all path
    // and the suffix stays empty.
    auto sep = rest.find(":/", 2);
    path = rest.substr(2, sep == std::string::npos ? std::string::npos : sep - 2);
    if (sep != std::string::npos) suffix = rest.substr(sep + 2);
  } else if (rest.starts_with("/")) {
    suffix = rest.substr(1);
  } else if (!rest.empty()) {
    return onedrive_error(400);
  }
  const auto names = split(path);
  if (suffix.empty() && r.method == "GET") {
    auto id = find(path);
    if (!id) return onedrive_error(404);
    return FakeAnswer::json(200, describe(items_.at(*id)).dump());
  }
  if (suffix == "children" && r.method == "GET") {
    auto id = find(path);
    if (!id || !items_.at(*id).folder) return onedrive_error(404);
    return children_page(r, *id);
  }
  if (suffix == "children" && r.method == "POST") {
    auto id = find(path);
    if (!id || !items_.at(*id).folder) return onedrive_error(404);
    // A new folder's conflict behaviour is a member of the body, not a query key.
    if (r.has_param(kBehaviourKey)) return onedrive_error(400);
    // With exceptions switched off, bad JSON comes back as a discarded value. contains() is false
    // for anything but an object, so an array ends in the same 400.
    auto body = nlohmann::json::parse(r.body, nullptr, false);
    if (body.is_discarded() || !body.contains("name") || !body.contains("folder")) return onedrive_error(400);
    const auto behaviour = behaviour_in(body, Behaviour::fail);
    if (!behaviour) return onedrive_error(400);
    if (auto taken = child(*id, body["name"])) {
      // "replace" hands back the existing folder with its id and contents untouched; a file under
      // that name is a conflict either way.
      if (*behaviour == Behaviour::fail || !items_.at(*taken).folder) return onedrive_error(409);
      return FakeAnswer::json(200, describe(items_.at(*taken)).dump());
    }
    const std::string made = new_id();
    items_[made] = FakeOneDriveItem{.id = made, .name = body["name"], .parent = *id, .folder = true, .content = {},
                                    .c_tag = {}, .recycled = false};
    return FakeAnswer::json(201, describe(items_.at(made)).dump());
  }
  // The root has no name to store under, and names.back() and names.end() - 1 below need at least
  // one name.
  if (names.empty()) return onedrive_error(400);
  const std::vector<std::string> folders(names.begin(), names.end() - 1);
  if (suffix == "content" && r.method == "PUT") {
    // A simple upload's behaviour is a query key (its body is the content);
    // without one a PUT replaces.
    const auto behaviour = r.has_param(kBehaviourKey) ? behaviour_named(r.param(kBehaviourKey)) : Behaviour::replace;
    if (!behaviour) return onedrive_error(400);
    return store(ensure_folders(folders), names.back(), r.body, *behaviour == Behaviour::fail);
  }
  if (suffix == "createUploadSession" && r.method == "POST") {
    // A session's behaviour is a member of the body's "item", and nowhere else.
    if (r.has_param(kBehaviourKey)) return onedrive_error(400);
    auto body = nlohmann::json::parse(r.body, nullptr, false);
    // value() throws on a JSON value that isn't an object, so is_object() has to be tested before
    // it.
    if (body.is_discarded() || !body.is_object() || body.contains(kBehaviourKey)) return onedrive_error(400);
    const auto behaviour = behaviour_in(body.value("item", nlohmann::json::object()), Behaviour::fail);
    if (!behaviour) return onedrive_error(400);
    Session s;
    // The folders are made as the session opens and kept by id, so they exist even if no range
    // arrives.
    s.folder = ensure_folders(folders);
    s.name = names.back();
    s.fail_if_there = *behaviour == Behaviour::fail;
    // Like Graph, a name taken is reported when the last range arrives.
    const std::string id = std::to_string(++counter_);
    sessions_[id] = std::move(s);
    return FakeAnswer::json(200, nlohmann::json{{"uploadUrl", server_.base() + "/upload/od/" + id}}.dump());
  }
  return onedrive_error(400);
}

// Pages by offset, with the next offset as the skip token. Five children and $top=2 give offsets
// 0, 2 and 4; the last page has one item and no link, since 4 + 2 is not below 5. The order is the
// map's order by id, so pages fit together only while the folder doesn't change between requests.
FakeAnswer FakeOneDrive::children_page(const FakeRequest& r, const std::string& folder) {
  std::vector<const FakeOneDriveItem*> found;
  for (const auto& [id, item] : items_) {
    if (!item.recycled && item.parent == folder) found.push_back(&item);
  }
  const std::size_t top = r.has_param("$top") ? std::stoull(r.param("$top")) : 200;
  const std::size_t from = r.has_param("$skiptoken") ? std::stoull(r.param("$skiptoken")) : 0;
  nlohmann::json out = {{"value", nlohmann::json::array()}};
  for (std::size_t i = from; i < found.size() && i < from + top; ++i) out["value"].push_back(describe(*found[i]));
  if (from + top < found.size()) {
    out["@odata.nextLink"] = base() + "/me/drive/items/" + folder + "/children?$top=" + std::to_string(top) +
                             "&$skiptoken=" + std::to_string(from + top);
  }
  return FakeAnswer::json(200, out.dump());
}

FakeAnswer FakeOneDrive::store(const std::string& folder, const std::string& name, std::string content,
                               bool fail_if_there) {
  // Both refusals come before items_[id] creates an entry, so a 409 changes nothing here.
  // Replacing keeps the id and answers 200; a new file answers 201.
  auto there = child(folder, name);
  if (there && fail_if_there) return onedrive_error(409);
  if (there && items_.at(*there).folder) return onedrive_error(409);
  const std::string id = there ? *there : new_id();
  auto& item = items_[id];
  item.id = id;
  item.name = name;
  item.parent = folder;
  item.content = std::move(content);
  // The tag changes on every store, even for equal content. The first file in a new drive's root
  // is OD!1 with the tag "c:{OD!1},2", and replacing it next gives "c:{OD!1},3"; the quotes are
  // part of the tag.
  item.c_tag = "\"c:{" + id + "}," + std::to_string(++counter_) + "\"";
  return FakeAnswer::json(there ? 200 : 201, describe(item).dump());
}

FakeAnswer FakeOneDrive::piece(const FakeRequest& r, const std::string& session) {
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return onedrive_error(404);
  Session& s = it->second;
  unsigned long long first = 0, last = 0, total = 0;
  // Ranges must follow on without a gap or overlap, and both ends count. With 10 bytes received,
  // "bytes 10-19/30" fits a body of 19 + 1 - 10 = 10 bytes.
  if (std::sscanf(r.header("content-range").c_str(), "bytes %llu-%llu/%llu", &first, &last, &total) != 3 ||
      first != s.received.size() || last + 1 - first != r.body.size()) {
    return onedrive_error(400);
  }
  s.total = total;
  const PieceFate fate = faults_.next(r.body.size());
  // Kept bytes count even when the answer is 503. If 4 of a first piece's 10 bytes are kept, the
  // session reports "4-" and the next piece must start at 4.
  s.received.append(r.body, 0, fate.keep);
  if (fate.answer == PieceFate::Answer::fail_503) return onedrive_error(503);
  FakeAnswer answer;
  if (s.received.size() < s.total) {
    answer = FakeAnswer::json(202, nlohmann::json{{"nextExpectedRanges", {std::to_string(s.received.size()) + "-"}}}.dump());
  } else {
    answer = store(s.folder, s.name, std::move(s.received), s.fail_if_there);
    // The session ends whether store() took the file or answered 409. The erase comes last because
    // s refers into the map entry.
    sessions_.erase(it);
  }
  // Dropped only after the work is done, so the file may already be stored and its session gone
  // although the client saw no answer.
  if (fate.answer == PieceFate::Answer::drop) {
    return dropped();
  }
  return answer;
}

void FakeOneDrive::upload_faults(UploadFaults faults) {
  std::lock_guard lock(mutex_);
  faults_.set(faults);
}

void FakeOneDrive::forget_sessions() {
  std::lock_guard lock(mutex_);
  sessions_.clear();
}

FakeAnswer FakeOneDrive::by_id(const FakeRequest& r, const std::string& rest) {
  auto slash = rest.find('/');
  const std::string id = percent_decode(rest.substr(0, slash));
  const std::string tail = slash == std::string::npos ? std::string() : rest.substr(slash);
  auto it = items_.find(id);
  // A recycled item counts as missing here, so a second DELETE of the same id answers 404.
  if (it == items_.end() || it->second.recycled) return onedrive_error(404);
  if (tail == "/children" && r.method == "GET") return children_page(r, id);
  if (tail == "/content" && r.method == "GET") {
    // The target is served by the /download/ branch of answer(), which asks for no token.
    if (redirect_content_) return FakeAnswer::status_only(302).with("Location", server_.base() + "/download/" + id);
    return FakeAnswer::bytes(200, it->second.content);
  }
  if (tail == "/permanentDelete" && r.method == "POST") {
    if (refuse_permanent_ != 0) return onedrive_error(refuse_permanent_);
    // The entry itself goes, so recycled() doesn't count it, unlike the DELETE below, which only
    // sets the flag.
    items_.erase(it);
    return FakeAnswer::status_only(204);
  }
  if (tail.empty() && r.method == "DELETE") {
    it->second.recycled = true;
    return FakeAnswer::status_only(204);
  }
  return onedrive_error(400);
}

}  // namespace quillory::desktop::testing
