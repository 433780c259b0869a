// The paged search, the folder walk and the file resolution of the Google
// Drive client.
#include <algorithm>

#include "core/errors/try.h"
#include "core/json/json_writer.h"
#include "desktop/drives/google/google_drive_client.h"
#include "desktop/drives/http/drive_text.h"
#include "desktop/drives/http/page_trail.h"

namespace quillory::desktop {

namespace {

// Folder walks start from this folder in the Drive root. With another name here the client would
// search for, and create, a different tree, and files already stored would no longer be found.
constexpr std::string_view kAppFolder = "Quillory";
// Without nextPageToken in this list an answer could not say that more pages follow, and
// list_query would stop after the first page.
constexpr std::string_view kSearchFields = "nextPageToken,files(id,name,mimeType,size,md5Checksum,createdTime,modifiedTime)";
// For one file asked for by its id. It adds trashed and parents, which resolve_path checks itself
// because no search query has filtered this answer.
constexpr std::string_view kItemFields = "id,name,mimeType,size,md5Checksum,createdTime,modifiedTime,trashed,parents";

// Backslashes doubled first, then a backslash before every single quote.
std::string query_escape(std::string_view text) {
  // A single pass, so a backslash that was just added is never escaped again: it's becomes it\'s,
  // and a\b becomes a\\b. An unescaped quote would end the string early and change the query.
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\'') out += "\\'";
    else out.push_back(c);
  }
  return out;
}

// Oldest first: createdTime, then id.
void sort_folder_order(std::vector<GoogleItem>& items) {
  // Drive allows several folders with one name, so the order decides which one is used. The front
  // is the parent of new folders and new files; the id settles equal times, so repeated walks
  // choose the same folder.
  std::ranges::sort(items, [](const GoogleItem& a, const GoogleItem& b) {
    return std::tie(a.created_time, a.id) < std::tie(b.created_time, b.id);
  });
}

// Newest first: modifiedTime, then id, both descending.
void sort_file_order(std::vector<GoogleItem>& items) {
  // The front is the file that write replaces when several carry the same name.
  std::ranges::sort(items, [](const GoogleItem& a, const GoogleItem& b) {
    return std::tie(a.modified_time, a.id) > std::tie(b.modified_time, b.id);
  });
}

}  // namespace

// Collects the pages of one search into a single list. It is all or nothing: an error on a later
// page drops the items already gathered, so callers don't mistake part of a listing for the whole.
DriveResult<std::vector<GoogleItem>> GoogleDriveClient::list_query(std::string_view query, DriveOp op) const {
  std::vector<GoogleItem> items;
  std::optional<std::string> page_token;
  PageTrail trail(http_, op);
  // Built once, since Drive expects the query of a follow-up page to equal that of the first; only
  // the page token is added.
  const std::string first = files_address() + "?q=" + form_encode(query) + "&fields=" + form_encode(kSearchFields) +
                            "&pageSize=" + std::to_string(settings_.page_size) + "&spaces=drive";
  for (;;) {
    std::string address = first;
    if (page_token) address += "&pageToken=" + form_encode(*page_token);
    QUILLORY_TRY_ASSIGN(auto answer,
                        drive_send_authorized(http_, op, AnswerKind::json,
                                              [&] { return HttpRequest::make("GET", address); }));
    QUILLORY_TRY_ASSIGN(auto ok, drive_check_status(http_, op, std::move(answer)));
    auto page = google_page_from_json(ok.body);
    if (!page) return std::unexpected(drive_answer_unreadable(http_, op));
    QUILLORY_TRY(trail.hold(page->files.size()));
    std::ranges::move(page->files, std::back_inserter(items));
    if (!page->next_page_token) return items;
    // The trail sees the token before the next line moves it away. Its refusal ends the search
    // with an error instead of asking for another page.
    QUILLORY_TRY(trail.follow(*page->next_page_token));
    page_token = std::move(page->next_page_token);
  }
}

// Searches below all the parents in one query. For parents A and B, name n and kind files it asks
// for ('A' in parents or 'B' in parents) and trashed = false and name = 'n' and mimeType != the
// folder type. A null name leaves out the name term. The parents must not be empty, or the
// brackets would hold nothing; folder_walk and resolve_path check that first.
DriveResult<std::vector<GoogleItem>> GoogleDriveClient::query_children(const std::vector<GoogleItem>& parents,
                                                                       const std::string* name, ChildKind kind,
                                                                       DriveOp op) const {
  // The brackets hold the or terms together, so that the terms added after them apply to every
  // parent.
  std::string query = "(";
  for (std::size_t i = 0; i < parents.size(); ++i) {
    if (i != 0) query += " or ";
    query += '\'';  // appended piecewise: gcc 12 misreads "text" + string chains (-Wrestrict)
    query += query_escape(parents[i].id);
    query += "' in parents";
  }
  query += ") and trashed = false";
  if (name != nullptr) query += " and name = '" + query_escape(*name) + "'";
  if (kind == ChildKind::folders) query += " and mimeType = '" + std::string(kGoogleFolderType) + "'";
  if (kind == ChildKind::files) query += " and mimeType != '" + std::string(kGoogleFolderType) + "'";
  return list_query(query, op);
}

// Doesn't look for an existing folder. Drive would accept a second one with the same name, so
// folder_walk calls this only after its search came back empty.
DriveResult<GoogleItem> GoogleDriveClient::make_folder(const std::string& parent, const std::string& name, DriveOp op) {
  JsonWriter w;
  w.begin_object().field("mimeType", kGoogleFolderType).field("name", name);
  w.key("parents").begin_array().value(parent).end_array();
  w.end_object();
  const std::string body = w.take();
  // createdTime is asked for so that the new folder can be sorted and cached like one that was
  // found.
  const std::string address = files_address() + "?fields=id,name,mimeType,createdTime,modifiedTime";
  QUILLORY_TRY_ASSIGN(auto answer, drive_send_authorized(http_, op, AnswerKind::json, [&] {
    auto r = HttpRequest::make("POST", address, body);
    r.headers.emplace_back("Content-Type: application/json");
    return r;
  }));
  QUILLORY_TRY_ASSIGN(auto ok, drive_check_status(http_, op, std::move(answer)));
  auto item = google_item_from_json(ok.body);
  if (!item) return std::unexpected(drive_answer_unreadable(http_, op));
  return std::move(*item);
}

// Goes down level by level and keeps every folder that fits, not just one: if "a" exists twice,
// "b" is searched below both. Without create, a missing level gives an empty list and no error,
// and the caller decides what that means.
DriveResult<std::vector<GoogleItem>> GoogleDriveClient::folder_walk(const std::vector<std::string>& segments,
                                                                    DriveOp op, bool create, bool use_cache) {
  const std::size_t n = segments.size();
  std::vector<GoogleItem> current;
  std::size_t next = 0;  // the segment the walk goes on with
  bool started = false;
  if (use_cache) {
    // Looks for the longest cached prefix; k counts its segments. For two segments it tries 2, 1
    // and 0, where 0 is the app folder itself. Testing before the decrement lets the unsigned k
    // reach 0 without wrapping round.
    for (std::size_t k = n + 1; k-- > 0;) {
      if (auto hit = folders_.get(segments, k)) {
        current = std::move(*hit);
        next = k;
        started = true;
        break;
      }
    }
  }
  if (!started) {
    // kAppFolder goes in unescaped because it holds no quote or backslash.
    const std::string query = "'root' in parents and name = '" + std::string(kAppFolder) + "' and mimeType = '" +
                              std::string(kGoogleFolderType) + "' and trashed = false";
    QUILLORY_TRY_ASSIGN(auto found, list_query(query, op));
    if (!found.empty()) {
      current = std::move(found);
      sort_folder_order(current);
      // Only folders that exist are cached. An empty result is not, so a folder that appears later
      // is found by the next walk.
      folders_.put(segments, 0, current);
    } else if (create) {
      QUILLORY_TRY_ASSIGN(auto made, make_folder("root", std::string(kAppFolder), op));
      current = {std::move(made)};
      folders_.put(segments, 0, current);
    }
  }
  for (std::size_t i = next; i < n && !current.empty(); ++i) {
    sort_folder_order(current);
    QUILLORY_TRY_ASSIGN(auto found, query_children(current, &segments[i], ChildKind::folders, op));
    if (!found.empty()) {
      sort_folder_order(found);
      current = std::move(found);
      folders_.put(segments, i + 1, current);
    } else if (create) {
      // The sort at the top of the loop makes this parent the oldest of the folders found.
      QUILLORY_TRY_ASSIGN(auto made, make_folder(current.front().id, segments[i], op));
      current = {std::move(made)};
      folders_.put(segments, i + 1, current);
    } else {
      // Ends the loop through its condition, so deeper segments are neither searched nor created.
      current.clear();
    }
  }
  // A cache hit for the whole path skips the loop and its sort, and callers rely on the oldest
  // folder being at the front.
  sort_folder_order(current);
  return current;
}

// Drops the whole cache, since a 404 doesn't tell which of the cached ids is stale.
DriveError GoogleDriveClient::not_found_clearing_folders() {
  folders_.clear();
  return DriveError::not_found();
}

// Joins two sources: the search by name, and the ids recorded for this path by earlier writes,
// which can find a file that the search left out. A missing file is no error here; files is then
// empty. Folders come back oldest first, files newest first.
DriveResult<GoogleDriveClient::Resolved> GoogleDriveClient::resolve_path(std::string_view path, DriveOp op,
                                                                         bool use_cache) {
  const auto segments = drive_path_segments(path);
  const std::string name = segments.empty() ? std::string() : segments.back();
  // No folder, or a search that Drive answers with 404 because a folder is
  // gone (one still in the folder cache, say), is nothing found: the next
  // walk starts from the app folder, and this client's recorded ids may
  // still find the file.
  auto searched = [&]() -> DriveResult<Resolved> {
    Resolved found;
    if (segments.empty()) return found;
    // The last segment is the file name, the others are folders: "a/b/c.json" walks a and b. A
    // lone file name leaves no segments, and the walk ends at the app folder.
    const std::vector<std::string> folders_path(segments.begin(), segments.end() - 1);
    QUILLORY_TRY_ASSIGN(found.folders, folder_walk(folders_path, op, false, use_cache));
    if (found.folders.empty()) return std::unexpected(DriveError::not_found());
    QUILLORY_TRY_ASSIGN(found.files, query_children(found.folders, &name, ChildKind::files, op));
    return found;
  }();
  // Other errors end the call here; otherwise a failed request would look like a missing file and
  // write would create a duplicate.
  if (!searched && !searched.error().is_not_found()) return std::unexpected(searched.error());
  Resolved out;
  if (searched) {
    out = std::move(*searched);
  } else {
    (void)not_found_clearing_folders();
  }
  for (const std::string& id : file_ids_.get(path)) {
    // The search has already returned this file, so a lookup would only add it twice.
    if (std::ranges::any_of(out.files, [&](const GoogleItem& f) { return f.id == id; })) continue;
    const std::string address = files_address() + "/" + drive_percent_encode(id) + "?fields=" + std::string(kItemFields);
    QUILLORY_TRY_ASSIGN(auto answer,
                        drive_send_authorized(http_, op, AnswerKind::json,
                                              [&] { return HttpRequest::make("GET", address); }));
    // Checked ahead of drive_check_status, so that one deleted file costs its recorded id and not
    // the whole resolution.
    if (answer.status == 404) {
      file_ids_.forget(path, id);
      continue;
    }
    QUILLORY_TRY_ASSIGN(auto ok, drive_check_status(http_, op, std::move(answer)));
    auto item = google_item_from_json(ok.body);
    if (!item) return std::unexpected(drive_answer_unreadable(http_, op));
    // With no folders known there is nothing to compare the parents with, and the name alone
    // decides. Otherwise one parent among the folders is enough.
    const bool in_folders =
        out.folders.empty() || std::ranges::any_of(item->parents, [&](const std::string& p) {
          return std::ranges::any_of(out.folders, [&](const GoogleItem& f) { return f.id == p; });
        });
    // A recorded file may have been renamed, moved or trashed since, and then it no longer answers
    // to this path. Only remove still accepts a trashed one.
    if (item->name == name && in_folders && (!item->trashed || op == DriveOp::remove)) {
      out.files.push_back(std::move(*item));
    } else {
      file_ids_.forget(path, id);
    }
  }
  sort_file_order(out.files);
  return out;
}

// Creates just the levels that are missing, so folders that already exist are no error. An empty
// path creates the app folder alone.
DriveStatus GoogleDriveClient::create_folder(std::string_view path) {
  constexpr DriveOp op = DriveOp::create_folder;
  if (auto refused = drive_refused_here(http_, op)) return std::unexpected(*refused);
  if (has_dot_segment(path)) return std::unexpected(DriveError::not_found());
  QUILLORY_TRY(folder_walk(drive_path_segments(path), op, true, true));
  return {};
}

}  // namespace quillory::desktop
