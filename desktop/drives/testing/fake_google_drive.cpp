/*
 * Answers a Drive client's HTTP requests from maps held in memory, and lets a test set up and
 * inspect the same maps directly. The server passes a request to answer, which takes the mutex,
 * routes by path and method, and builds the reply through the private handlers. A search turns its
 * query text into a predicate run over the stored items, while uploads end in store_new or
 * replace_content, which keep checksum and times in step with the content. File answers are built
 * whole by full and then cut down by select_fields. The public methods lock for themselves and the
 * private ones expect the lock to be held, so a handler must not call a public method that locks.
 */
#include "core/json/value/json_value.h"
#include "desktop/drives/testing/fake_google_drive.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace quillory::desktop::testing {

namespace {

constexpr std::string_view kFolder = "application/vnd.google-apps.folder";

using Predicate = std::function<bool(const FakeGoogleFile&)>;

// The query forms the client writes: quoted texts, words, parentheses, = and !=.
class QueryParser {
 public:
  explicit QueryParser(std::string_view text) { tokenize(text); }

  // A recursive descent over the tokens: parse takes a conjunction of terms, and a term is a
  // comparison, a parents test or a parenthesised disjunction. Tokens left over make the query
  // invalid, so "a or b" at the top level is refused and needs parentheses. pos_ is not rewound,
  // so a parser serves one call.
  std::optional<Predicate> parse() {
    auto p = conjunction();
    if (!p || pos_ != tokens_.size()) return std::nullopt;
    return p;
  }

  // The ids of the "'id' in parents" terms, once parse has run.
  [[nodiscard]] const std::vector<std::string>& parents() const { return parents_; }

 private:
  struct Token {
    // Set for text that stood in quotes, so that a file named 'and' or 'trashed' is not taken for
    // a keyword.
    bool quoted = false;
    std::string text;
  };

  void tokenize(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
      char c = s[i];
      if (c == ' ') {
        ++i;
      } else if (c == '\'') {
        Token t{true, {}};
        ++i;
        while (i < s.size() && s[i] != '\'') {
          // A backslash makes the next character literal, so 'it\'s' yields the text it's instead
          // of ending at the inner quote.
          if (s[i] == '\\' && i + 1 < s.size()) ++i;
          t.text.push_back(s[i++]);
        }
        // Steps over the closing quote. For text that ends without one, i goes past the end, which
        // the outer loop's test accepts.
        ++i;
        tokens_.push_back(std::move(t));
      } else if (c == '(' || c == ')' || c == '=') {
        tokens_.push_back({false, std::string(1, c)});
        ++i;
      } else if (c == '!' && i + 1 < s.size() && s[i + 1] == '=') {
        tokens_.push_back({false, "!="});
        i += 2;
      } else {
        Token t{false, {}};
        while (i < s.size() && s[i] != ' ' && s[i] != '(' && s[i] != ')' && s[i] != '=' && s[i] != '!') {
          t.text.push_back(s[i++]);
        }
        tokens_.push_back(std::move(t));
      }
    }
  }

  // Consumes the next token only when it is the unquoted word w; otherwise the position stays put,
  // so callers can try one word after another.
  bool word(std::string_view w) {
    if (pos_ < tokens_.size() && !tokens_[pos_].quoted && tokens_[pos_].text == w) {
      ++pos_;
      return true;
    }
    return false;
  }

  std::optional<Predicate> conjunction() {
    auto left = term();
    while (left && word("and")) {
      auto right = term();
      if (!right) return std::nullopt;
      // The closures capture both sides by value, because left is overwritten with the combined
      // predicate and the locals end with this call.
      left = [a = *left, b = *right](const FakeGoogleFile& f) { return a(f) && b(f); };
    }
    return left;
  }

  // Reached only from inside parentheses. It joins plain terms with "or", so "(a and b)" fails:
  // after a, term expects the closing parenthesis.
  std::optional<Predicate> disjunction() {
    auto left = term();
    while (left && word("or")) {
      auto right = term();
      if (!right) return std::nullopt;
      left = [a = *left, b = *right](const FakeGoogleFile& f) { return a(f) || b(f); };
    }
    return left;
  }

  std::optional<Predicate> term() {
    if (word("(")) {
      auto inner = disjunction();
      if (!inner || !word(")")) return std::nullopt;
      return inner;
    }
    if (pos_ >= tokens_.size()) return std::nullopt;
    const Token first = tokens_[pos_++];
    if (first.quoted) {
      if (!word("in") || !word("parents")) return std::nullopt;
      // Noted during parsing, whichever branch of an "or" the term stands in, so search can check
      // that the folder exists even when no item would match.
      parents_.push_back(first.text);
      return [id = first.text](const FakeGoogleFile& f) { return std::ranges::find(f.parents, id) != f.parents.end(); };
    }
    // One flag covers both operators: a predicate compares for equality and then compares that
    // result with equal. For "trashed != true" and a live file, (false == true) is false and equal
    // is false, so the file matches.
    const bool equal = word("=");
    if (!equal && !word("!=")) return std::nullopt;
    if (pos_ >= tokens_.size()) return std::nullopt;
    const Token value = tokens_[pos_++];
    if (first.text == "trashed") {
      const bool want = value.text == "true";
      return [want, equal](const FakeGoogleFile& f) { return (f.trashed == want) == equal; };
    }
    if (first.text == "name") {
      return [v = value.text, equal](const FakeGoogleFile& f) { return (f.name == v) == equal; };
    }
    if (first.text == "mimeType") {
      return [v = value.text, equal](const FakeGoogleFile& f) { return (f.mime_type == v) == equal; };
    }
    return std::nullopt;
  }

  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  std::vector<std::string> parents_;
};

// The whole file resource; answers carry only the members `fields` asks for.
nlohmann::json full(const FakeGoogleFile& f) {
  nlohmann::json j = {{"kind", "drive#file"},
                      {"id", f.id},
                      {"name", f.name},
                      {"mimeType", f.mime_type},
                      {"createdTime", f.created_time},
                      {"modifiedTime", f.modified_time},
                      {"trashed", f.trashed},
                      {"parents", f.parents}};
  // Folders carry neither size nor checksum. The size goes out as a decimal string, not a number,
  // as Drive's API writes 64-bit integers.
  if (f.mime_type != kFolder) {
    j["size"] = std::to_string(f.content.size());
    j["md5Checksum"] = f.md5;
  }
  return j;
}

// The top-level members of a `fields` text ("a,b,files(c,d)"): name and the
// text inside its parentheses.
std::vector<std::pair<std::string, std::string>> field_list(std::string_view fields) {
  // For "kind,files(id,name)" the result is ("kind", "") and ("files", "id,name"). The inner text
  // is kept unparsed, and select_fields calls this again for the next level.
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t i = 0;
  while (i < fields.size()) {
    std::size_t j = i;
    while (j < fields.size() && fields[j] != ',' && fields[j] != '(') ++j;
    std::string name(fields.substr(i, j - i));
    std::string inner;
    if (j < fields.size() && fields[j] == '(') {
      // Counting depth lets an inner list hold parentheses of its own; the commas in there do not
      // split the outer list.
      int depth = 1;
      std::size_t k = j + 1;
      while (k < fields.size() && depth > 0) {
        if (fields[k] == '(') ++depth;
        if (fields[k] == ')') --depth;
        ++k;
      }
      // k now stands one past the closing parenthesis, hence the 2 taken off. In "files(id)", j is
      // 5 and k is 9, so two characters from position 6 are copied: "id".
      inner = std::string(fields.substr(j + 1, k - j - 2));
      j = k;
    }
    out.emplace_back(std::move(name), std::move(inner));
    i = j + 1;
  }
  return out;
}

// As Drive answers: only the members asked for (an array's elements each cut
// to the inner list), or its default few when nothing is asked.
nlohmann::json select_fields(const nlohmann::json& whole, std::string_view fields) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [name, inner] : field_list(fields)) {
    // A member that was asked for but is absent is left out without error. That is how
    // nextPageToken vanishes from the last page and size from a folder.
    if (!whole.contains(name)) continue;
    const auto& value = whole[name];
    if (inner.empty()) {
      out[name] = value;
    } else if (value.is_array()) {
      out[name] = nlohmann::json::array();
      for (const auto& element : value) out[name].push_back(select_fields(element, inner));
    } else {
      out[name] = select_fields(value, inner);
    }
  }
  return out;
}

constexpr std::string_view kFileDefault = "kind,id,name,mimeType";
constexpr std::string_view kListDefault = "kind,nextPageToken,incompleteSearch,files(kind,id,name,mimeType)";

// The request's own fields text, or the fallback when the parameter is missing.
std::string asked(const FakeRequest& r, std::string_view fallback) {
  return r.has_param("fields") ? r.param("fields") : std::string(fallback);
}

// Takes the fields text as an argument rather than a request, because a resumable upload finishes
// in a later request than the one that named the fields.
FakeAnswer uploaded(const FakeGoogleFile& f, std::string_view fields) {
  return FakeAnswer::json(200, select_fields(full(f), fields.empty() ? kFileDefault : fields).dump());
}

// Errors in the service's form.
FakeAnswer error(std::uint16_t status) {
  const char* reason = status == 400   ? "badRequest"
                       : status == 401 ? "authError"
                       : status == 403 ? "forbidden"
                       : status == 404 ? "notFound"
                       : status == 503 ? "backendError"
                                       : "error";
  const std::string message = std::string("fake Drive: ") + reason;
  nlohmann::json body = {
      {"error",
       {{"code", status},
        {"message", message},
        {"errors", nlohmann::json::array({{{"domain", "global"}, {"reason", reason}, {"message", message}}})}}}};
  return FakeAnswer::json(status, body.dump());
}

// The prefix "Bearer " is 7 characters long, so the size test demands at least one character of
// token. The token itself is not compared with anything.
bool authorised(const FakeRequest& r) {
  const std::string auth = r.header("authorization");
  return auth.size() > 7 && auth.starts_with("Bearer ");
}

std::optional<nlohmann::json> parse_json(std::string_view text) {
  // The false turns exceptions off: malformed text comes back as a discarded value, which becomes
  // nullopt here and a 400 in the callers.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

}  // namespace

std::string md5_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  std::string out;
  // Two digits and the terminating zero that snprintf writes for a byte.
  char hex[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    out += hex;
  }
  return out;
}

// The handler captures this and uses the other members. server_ is declared last, so they are all
// constructed before it exists.
FakeGoogleDrive::FakeGoogleDrive() : server_([this](const FakeRequest& r) { return answer(r); }) {}

// The clock is a counter of milliseconds that moves by one per call, not real time, so successive
// changes get distinct times and runs are repeatable. At 61001 the text is
// 2026-01-01T00:01:01.001Z. The fixed width makes text order equal time order, which folder_at
// relies on; the hours wrap after 24.
std::string FakeGoogleDrive::next_time() {
  char text[40];
  const std::uint64_t t = ++clock_;
  std::snprintf(text, sizeof text, "2026-01-01T%02u:%02u:%02u.%03uZ", static_cast<unsigned>(t / 3600000 % 24),
                static_cast<unsigned>(t / 60000 % 60), static_cast<unsigned>(t / 1000 % 60),
                static_cast<unsigned>(t % 1000));
  return text;
}

// Shares its counter with the upload sessions, so opening a session leaves a gap in the file
// numbers.
std::string FakeGoogleDrive::next_id() { return "id" + std::to_string(++ids_); }

// Stores an item under the given id, or a fresh one when it is empty; an id already in use is
// overwritten. The caller holds the mutex. The returned reference points into the map, where later
// insertions leave it valid, but erasing the item ends it.
FakeGoogleFile& FakeGoogleDrive::store_new(std::string name, std::string mime, std::vector<std::string> parents,
                                           std::string content, std::string id) {
  if (id.empty()) id = next_id();
  FakeGoogleFile f;
  f.id = id;
  f.name = std::move(name);
  f.mime_type = std::move(mime);
  f.parents = std::move(parents);
  // The checksum must be taken before the next line moves the content away.
  f.md5 = f.mime_type == kFolder ? std::string() : md5_hex(content);
  f.content = std::move(content);
  f.created_time = next_time();
  f.modified_time = f.created_time;
  return items_[id] = std::move(f);
}

// Keeps id, name, parents and creation time, so the item stays the same file to a client;
// checksum, content and change time move together.
void FakeGoogleDrive::replace_content(FakeGoogleFile& file, std::string content) {
  file.md5 = md5_hex(content);
  file.content = std::move(content);
  file.modified_time = next_time();
}

std::string FakeGoogleDrive::add_folder(const std::string& name, const std::string& parent, const std::string& id) {
  std::lock_guard lock(mutex_);
  return store_new(name, std::string(kFolder), {parent}, {}, id).id;
}

std::string FakeGoogleDrive::add_file(const std::string& name, const std::string& parent, const std::string& content,
                                      const std::string& id) {
  std::lock_guard lock(mutex_);
  return store_new(name, "application/octet-stream", {parent}, content, id).id;
}

void FakeGoogleDrive::trash(const std::string& id) {
  std::lock_guard lock(mutex_);
  // Marks this item alone. Whatever lies below it is worked out on demand by in_trash, so no flags
  // of descendants need updating. An unknown id throws std::out_of_range.
  items_.at(id).trashed = true;
}

void FakeGoogleDrive::remove(const std::string& id) {
  std::lock_guard lock(mutex_);
  // Erasing an unknown id does nothing, unlike trash and rename, which throw.
  items_.erase(id);
}

void FakeGoogleDrive::rename(const std::string& id, const std::string& name) {
  std::lock_guard lock(mutex_);
  items_.at(id).name = name;
}

std::optional<FakeGoogleFile> FakeGoogleDrive::item(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = items_.find(id);
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

// Looks at the item's own trashed flag, not at its ancestors'. An empty name matches every name.
// Results come in the map's order, by id as text, so "id10" precedes "id2".
std::vector<FakeGoogleFile> FakeGoogleDrive::children(const std::string& parent, const std::string& name) const {
  std::lock_guard lock(mutex_);
  std::vector<FakeGoogleFile> out;
  for (const auto& [id, f] : items_) {
    if (f.trashed || std::ranges::find(f.parents, parent) == f.parents.end()) continue;
    if (!name.empty() && f.name != name) continue;
    out.push_back(f);
  }
  return out;
}

// Takes no lock itself, because children locks at each step and std::mutex cannot be locked twice
// by one thread. Empty names are skipped, so "/a//b/" finds the same folder as "a/b", and an empty
// path gives "root".
std::string FakeGoogleDrive::folder_at(const std::string& path) const {
  std::string current = "root";
  std::size_t start = 0;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!name.empty()) {
      auto found = children(current, name);
      std::erase_if(found, [](const FakeGoogleFile& f) { return f.mime_type != kFolder; });
      if (found.empty()) return {};
      // Names may repeat within a folder; the oldest folder wins, so the outcome does not hang on
      // id order.
      std::ranges::sort(found, {}, &FakeGoogleFile::created_time);
      current = found.front().id;
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return current;
}

std::size_t FakeGoogleDrive::size() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

void FakeGoogleDrive::redirect_content(bool on) {
  std::lock_guard lock(mutex_);
  redirect_content_ = on;
}

void FakeGoogleDrive::set_account(std::string email) {
  std::lock_guard lock(mutex_);
  account_ = std::move(email);
}

FakeAnswer FakeGoogleDrive::answer(const FakeRequest& r) {
  const std::string files = "/drive/v3/files";
  const std::string uploads = "/upload/drive/v3/files";
  const std::string sessions = "/upload/session/";
  const std::string downloads = "/download/";
  // Held until the reply is built, so requests are handled one at a time and the handlers may keep
  // pointers and references into the maps.
  std::lock_guard lock(mutex_);
  // Session pieces and redirected downloads are matched before the authorisation check, so they
  // are served by address alone, without a bearer token.
  if (r.path.starts_with(sessions) && r.method == "PUT") return piece(r, r.path.substr(sessions.size()));
  if (r.path.starts_with(downloads) && r.method == "GET") {
    auto it = items_.find(percent_decode(r.path.substr(downloads.size())));
    if (it == items_.end()) return error(404);
    return FakeAnswer::bytes(200, it->second.content);
  }
  if (!authorised(r)) return error(401);
  if (r.path == "/drive/v3/about" && r.method == "GET") {
    return FakeAnswer::json(200, nlohmann::json{{"user", {{"emailAddress", account_}}}}.dump());
  }
  if (r.path == files && r.method == "GET") return search(r);
  if (r.path == files && r.method == "POST") return create_folder(r);
  if (r.path.starts_with(files + "/")) return by_id(r, percent_decode(r.path.substr(files.size() + 1)));
  if (r.path == uploads || r.path.starts_with(uploads + "/")) return upload(r);
  return error(404);
}

FakeAnswer FakeGoogleDrive::search(const FakeRequest& r) {
  QueryParser parser(r.param("q"));
  auto predicate = parser.parse();
  if (!predicate) return error(400);
  // Drive refuses a search under a folder that does not exist.
  for (const auto& parent : parser.parents()) {
    if (parent != "root" && !items_.contains(parent)) return error(404);
  }
  std::vector<const FakeGoogleFile*> found;
  for (const auto& [id, f] : items_) {
    // The children of a trashed folder count as trashed, as in Drive.
    FakeGoogleFile seen = f;
    seen.trashed = in_trash(f);
    // The predicate sees the copy with the inherited trash state, while the pointer kept is to the
    // stored item. It stays valid because nothing alters the map under the lock.
    if ((*predicate)(seen)) found.push_back(&f);
  }
  // The page token is simply the offset of the next match. With 5 matches and a page size of 2,
  // the pages start at 0, 2 and 4, carrying the tokens "2" and "4"; the last has none, since 4 + 2
  // is not below 5.
  const std::size_t page = r.has_param("pageSize") ? std::stoull(r.param("pageSize")) : 100;
  const std::size_t from = r.has_param("pageToken") ? std::stoull(r.param("pageToken")) : 0;
  nlohmann::json out = {{"kind", "drive#fileList"}, {"incompleteSearch", false}, {"files", nlohmann::json::array()}};
  for (std::size_t i = from; i < found.size() && i < from + page; ++i) out["files"].push_back(full(*found[i]));
  if (from + page < found.size()) out["nextPageToken"] = std::to_string(from + page);
  return FakeAnswer::json(200, select_fields(out, asked(r, kListDefault)).dump());
}

FakeAnswer FakeGoogleDrive::create_folder(const FakeRequest& r) {
  auto meta = parse_json(r.body);
  if (!meta || !meta->contains("name") || !meta->contains("parents")) return error(400);
  // A mimeType in the request is honoured, and the folder type is only the default when none is
  // given.
  const auto& f = store_new((*meta)["name"], (*meta).value("mimeType", std::string(kFolder)),
                            (*meta)["parents"].get<std::vector<std::string>>(), {}, {});
  return FakeAnswer::json(200, select_fields(full(f), asked(r, kFileDefault)).dump());
}

FakeAnswer FakeGoogleDrive::by_id(const FakeRequest& r, const std::string& id) {
  auto it = items_.find(id);
  if (it == items_.end()) return error(404);
  if (r.method == "DELETE") {
    items_.erase(it);
    return FakeAnswer::status_only(204);
  }
  if (r.method != "GET") return error(400);
  if (r.param("alt") == "media") {
    if (redirect_content_) {
      // The download path is answered without a token, so a client that drops its Authorization
      // header on a redirect still gets the content.
      return FakeAnswer::status_only(302).with("Location", server_.base() + "/download/" + id);
    }
    return FakeAnswer::bytes(200, it->second.content);
  }
  // Works on a copy, so that the inherited trash state shows in the answer without being written
  // into the stored item.
  FakeGoogleFile seen = it->second;
  seen.trashed = in_trash(seen);
  return FakeAnswer::json(200, select_fields(full(seen), asked(r, kFileDefault)).dump());
}

FakeAnswer FakeGoogleDrive::upload(const FakeRequest& r) {
  const std::string uploads = "/upload/drive/v3/files";
  std::optional<std::string> replace;
  // An id after the uploads path means replacing that file: "/upload/drive/v3/files/id7" gives
  // "id7". Without one, the upload creates a file.
  if (r.path.size() > uploads.size()) replace = percent_decode(r.path.substr(uploads.size() + 1));
  if (replace && !items_.contains(*replace)) return error(404);
  const std::string type = r.param("uploadType");
  if (type == "media" && replace && r.method == "PATCH") {
    auto& f = items_.at(*replace);
    replace_content(f, r.body);
    return uploaded(f, r.param("fields"));
  }
  if (type == "multipart" && !replace && r.method == "POST") {
    const std::string content_type = r.header("content-type");
    const std::string marker = "boundary=";
    auto at = content_type.find(marker);
    if (at == std::string::npos) return error(400);
    // Everything after "boundary=" is taken as it stands, so the boundary has to be the header's
    // last parameter and unquoted. For "boundary=xyz" the delimiter b is "--xyz".
    const std::string b = "--" + content_type.substr(at + marker.size());
    const std::string& body = r.body;
    if (!body.starts_with(b + "\r\n")) return error(400);
    // The first blank line ends the first part's headers, and the metadata runs from there to the
    // next delimiter. If no blank line is found, the second search starts at npos and fails as
    // well, so one check covers both.
    auto meta_start = body.find("\r\n\r\n");
    auto meta_end = body.find("\r\n" + b + "\r\n", meta_start);
    if (meta_start == std::string::npos || meta_end == std::string::npos) return error(400);
    auto meta = parse_json(body.substr(meta_start + 4, meta_end - meta_start - 4));
    // Starting at meta_end + 2 skips the line break before the second delimiter, so this finds the
    // blank line after the second part's headers.
    auto content_start = body.find("\r\n\r\n", meta_end + 2);
    const std::string tail = "\r\n" + b + "--\r\n";
    if (!meta || content_start == std::string::npos || !body.ends_with(tail)) return error(400);
    // The end is measured from the back of the body, not searched for, so content holding blank
    // lines or even the delimiter comes through whole.
    std::string content = body.substr(content_start + 4, body.size() - tail.size() - content_start - 4);
    // Checked before anything is stored, so a 404 leaves no file behind.
    for (const auto& p : (*meta)["parents"]) {
      if (!items_.contains(p.get<std::string>())) return error(404);
    }
    const auto& f = store_new((*meta)["name"], "application/octet-stream",
                              (*meta)["parents"].get<std::vector<std::string>>(), std::move(content), {});
    return uploaded(f, r.param("fields"));
  }
  if (type == "resumable") {
    // The session's metadata is JSON, and the service is told so.
    if (!r.header("content-type").starts_with("application/json")) return error(400);
    Session s;
    // The pieces that follow carry only bytes and a range, so the target, the fields and the total
    // size are all kept from this opening request. When replacing, the body's metadata is not
    // read.
    s.replace = replace;
    s.fields = r.param("fields");
    s.total = std::stoull(r.header("x-upload-content-length"));
    if (!replace) {
      auto meta = parse_json(r.body);
      if (!meta) return error(400);
      s.name = (*meta)["name"];
      s.parents = (*meta)["parents"].get<std::vector<std::string>>();
      for (const auto& p : s.parents) {
        if (!items_.contains(p)) return error(404);
      }
    }
    // The leading s sets session ids apart from the drawn file ids, which use the same counter:
    // number 12 becomes "s12".
    const std::string id = std::to_string(++ids_).insert(0, 1, 's');
    sessions_[id] = std::move(s);
    return FakeAnswer::status_only(200).with("Location", server_.base() + "/upload/session/" + id);
  }
  return error(400);
}

FakeAnswer FakeGoogleDrive::piece(const FakeRequest& r, const std::string& session) {
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return error(404);
  Session& s = it->second;
  const std::string range = r.header("content-range");
  auto kept = [&] {
    // As the service does: the bytes it holds, or no Range when it holds none.
    auto answer = FakeAnswer::status_only(308);
    // Range names the last byte held, counted from zero, so 256 bytes held are reported as
    // "bytes=0-255".
    if (!s.received.empty()) answer = std::move(answer).with("Range", "bytes=0-" + std::to_string(s.received.size() - 1));
    return answer;
  };
  // A status request: "*" in place of a range, with the total, and no body. It answers the stored
  // file once the upload is finished, which lets a client recover when the final reply was lost.
  if (range == "bytes */" + std::to_string(s.total)) {
    if (!r.body.empty()) return error(400);
    if (s.finished) return uploaded(items_.at(*s.finished), s.fields);
    return kept();
  }
  unsigned long long first = 0, last = 0, total = 0;
  // A piece must start exactly where the held bytes end, repeat the session's total and match its
  // body: "bytes 0-255/1000" needs 256 bytes, as 255 + 1 - 0. Gaps, overlaps and pieces after the
  // finish get 400.
  if (s.finished || std::sscanf(range.c_str(), "bytes %llu-%llu/%llu", &first, &last, &total) != 3 ||
      first != s.received.size() || total != s.total || last + 1 - first != r.body.size()) {
    return error(400);
  }
  // Asked only for pieces that passed the checks, so status requests and refused pieces do not
  // draw on the planned faults.
  const PieceFate fate = faults_.next(r.body.size());
  // The kept bytes are added before any fault is answered, so after a 503 or a dropped connection
  // the client has to ask how much arrived instead of sending the same range again.
  s.received.append(r.body, 0, fate.keep);
  if (fate.answer == PieceFate::Answer::fail_503) return error(503);
  if (s.received.size() < s.total) {
    if (fate.answer == PieceFate::Answer::drop) return dropped();
    return kept();
  }
  FakeGoogleFile* f = nullptr;
  if (s.replace) {
    f = &items_.at(*s.replace);
    // Moving the bytes leaves received unusable; setting finished below keeps later requests from
    // reading it.
    replace_content(*f, std::move(s.received));
  } else {
    f = &store_new(s.name, "application/octet-stream", s.parents, std::move(s.received), {});
  }
  s.finished = f->id;
  // The drop comes after the file is stored and finished is set: the client loses the reply, yet
  // its next status request returns the file.
  if (fate.answer == PieceFate::Answer::drop) return dropped();
  return uploaded(*f, s.fields);
}

bool FakeGoogleDrive::in_trash(const FakeGoogleFile& f) const {
  if (f.trashed) return true;
  // Climbs through every parent, so one trashed ancestor on any path is enough. Parents that are
  // not stored, such as "root" or a removed folder, end that branch. The parent links must not
  // form a loop.
  for (const auto& parent : f.parents) {
    auto it = items_.find(parent);
    if (it != items_.end() && in_trash(it->second)) return true;
  }
  return false;
}

void FakeGoogleDrive::upload_faults(UploadFaults faults) {
  std::lock_guard lock(mutex_);
  faults_.set(faults);
}

void FakeGoogleDrive::forget_sessions() {
  std::lock_guard lock(mutex_);
  // Files already stored from a session stay. The id counter is not reset, so a later session
  // cannot take over a forgotten one's address.
  sessions_.clear();
}

}  // namespace quillory::desktop::testing
