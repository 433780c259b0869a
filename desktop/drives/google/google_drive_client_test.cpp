/*
 * Runs the client against a fake Drive server and checks both its results and the requests it
 * sent. A test sets up folders through the client or straight in the fake, clears the request log,
 * scripts answers or upload faults, then calls an operation and counts or reads the requests.
 * Clients of one fixture share the fake but start with empty caches, so the counts show what a
 * cache spared. Listing tests list a folder once beforehand, so that scripted answers meet the
 * search for its children and not the folder walk.
 */
#include "desktop/drives/google/google_drive_client.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>

#include <future>
#include <thread>

#include "desktop/drives/testing/fake_google_drive.h"
#include "desktop/drives/testing/fake_tokens.h"
#include "desktop/drives/testing/upload_faults.h"
#include "desktop/drives/testing/fast_durations.h"
#include "desktop/logging/log.h"
#include "desktop/runtime/runtime.h"

namespace quillory::desktop {
namespace {

using testing::FakeAnswer;
using testing::FakeGoogleDrive;
using testing::FakeTokens;
using testing::md5_hex;

// Matches searches by query, those of the folder walk as well as those for children. A lookup by
// id has the id after "files/" and so is not counted.
constexpr std::string_view kFolderSearch = "GET /drive/v3/files?q=";

// Points the client at the fake and swaps in the test durations; the other settings keep their
// defaults, so a test that needs small limits sets them on the result.
GoogleDriveSettings fast(std::string base) {
  GoogleDriveSettings s;
  s.api_base = std::move(base);
  s.http.durations = testing::fast_durations();
  return s;
}

// The clients made here share one fake, one token source and the key "key". Folder and file id
// caches belong to each client, so calling client() again gives one that must find everything by
// searching.
struct GoogleDrive : ::testing::Test {
  FakeGoogleDrive fake;
  std::shared_ptr<FakeTokens> tokens = std::make_shared<FakeTokens>();
  LogCapture log;

  std::unique_ptr<GoogleDriveClient> client(GoogleDriveSettings s) {
    return std::make_unique<GoogleDriveClient>(tokens, "key", std::move(s));
  }
  std::unique_ptr<GoogleDriveClient> client() { return client(fast(fake.base())); }
  // Counts requests since the last clear_log(), so a test clears the log right before the call it
  // measures.
  std::size_t sent() { return fake.server().log().size(); }
  std::size_t sent(std::string_view match) { return fake.server().count(match); }
};

TEST_F(GoogleDrive, WritesListsReadsAndDeletesInNestedFolders) {
  auto drive = client();
  // Listing does not make the app folder: until a create_folder has run, even the empty path is
  // not found.
  EXPECT_EQ(drive->list("").error(), DriveError::not_found());
  ASSERT_TRUE(drive->create_folder("stacks/a"));
  const std::string app = fake.folder_at("Quillory");
  const std::string a = fake.folder_at("Quillory/stacks/a");
  ASSERT_FALSE(a.empty());
  // The item count is taken before the repeats below, so a second folder made under the same name
  // would show up as a larger count.
  const std::size_t items = fake.size();
  // Empty segments are dropped, so this path has the same two segments as "stacks/a".
  ASSERT_TRUE(drive->create_folder("/stacks//a/"));
  ASSERT_TRUE(client()->create_folder("stacks/a"));  // a fresh client, no cache: finds them all
  EXPECT_EQ(fake.size(), items);

  fake.server().clear_log();
  auto tag = drive->put("stacks/a/head.json", R"({"v":1})");
  ASSERT_TRUE(tag) << tag.error().message;
  EXPECT_EQ(*tag, md5_hex(R"({"v":1})"));
  // The upload is the last request of a put, after the searches that look for the folder and for
  // an existing file.
  const auto upload = fake.server().log().back();
  EXPECT_EQ(upload.method + " " + upload.target, "POST /upload/drive/v3/files?uploadType=multipart&fields=id,md5Checksum");
  EXPECT_NE(upload.body.find("\r\n\r\n{\"name\":\"head.json\",\"parents\":[\"" + a + "\"]}\r\n"), std::string::npos);
  EXPECT_NE(upload.body.find("Content-Type: application/json\r\n\r\n{\"v\":1}\r\n"), std::string::npos);
  EXPECT_TRUE(upload.header("content-type").starts_with("multipart/related; boundary=quillory-"));
  // 41 is the length of the boundary: 9 characters of "quillory-" and 32 hex digits.
  EXPECT_EQ(upload.header("content-type").size(), std::string("multipart/related; boundary=").size() + 41);

  auto listed = drive->list("/stacks//a/");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1U);
  // The size is the byte count of {"v":1}, which is 7, and the tag is the one put returned, so a
  // listing can be compared with an earlier write.
  EXPECT_EQ(listed->front(), (DriveEntry{.name = "head.json", .tag = *tag, .size = 7, .folder = false}));
  auto top = drive->list("stacks");
  ASSERT_TRUE(top);
  EXPECT_EQ(*top, (std::vector<DriveEntry>{{.name = "a", .tag = "", .size = 0, .folder = true}}));

  auto replaced = drive->put("stacks/a/head.json", R"({"v":2})");
  ASSERT_TRUE(replaced);
  // The name now exists, so the write becomes a PATCH of that file's content alone, with no
  // multipart metadata.
  EXPECT_EQ(fake.server().log().back().method, "PATCH");
  EXPECT_TRUE(fake.server().log().back().target.find("?uploadType=media&fields=id,md5Checksum") != std::string::npos);
  auto got = drive->get("stacks/a/head.json");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, R"({"v":2})");
  EXPECT_EQ(got->tag, *replaced);

  // The existing file turns the write down as a conflict, and the remove that follows still finds
  // it.
  EXPECT_EQ(drive->put_if_absent("stacks/a/head.json", "other").error(), DriveError::conflict());
  ASSERT_TRUE(drive->remove("stacks/a/head.json"));
  EXPECT_EQ(drive->get("stacks/a/head.json").error(), DriveError::not_found());
  EXPECT_EQ(drive->remove("stacks/a/head.json").error(), DriveError::not_found());
  EXPECT_EQ(drive->remove("stacks/a").error(), DriveError::not_found());  // a folder bears no file
  // The app folder still holds its single child "stacks": neither the delete of the file nor the
  // refused delete of a folder path took a folder away.
  EXPECT_EQ(fake.children(app).size(), 1U);
  EXPECT_FALSE(drive->deletes_recycled());
}

TEST_F(GoogleDrive, DuplicateNamesAreSearchedTogether) {
  // Creation order sets the ages: old_app is older than new_app. Each holds its own "a", so the
  // path "a" stands for two folders, a1 and a2.
  const std::string old_app = fake.add_folder("Quillory", "root");
  const std::string new_app = fake.add_folder("Quillory", "root");
  const std::string a1 = fake.add_folder("a", old_app);
  const std::string a2 = fake.add_folder("a", new_app);
  fake.add_folder("x", a1);
  fake.add_folder("x", a2);
  fake.add_file("f", a1, "one");
  fake.add_file("f", a2, "two");  // newer
  auto drive = client();
  auto listed = drive->list("a");
  ASSERT_TRUE(listed);
  int folders = 0, files = 0;
  // Both "a" folders hold a folder "x" and a file "f". The two "x" merge into one entry while the
  // two "f" stay apart, which gives 1 folder and 2 files.
  for (const auto& e : *listed) (e.folder ? folders : files) += 1;
  EXPECT_EQ(folders, 1);
  EXPECT_EQ(files, 2);
  EXPECT_EQ(drive->get("a/f")->bytes, "two");

  // Reads look under both app folders, but a new folder needs one parent, and the oldest is taken.
  // Clients that meet the same duplicates thus pick the same parent.
  ASSERT_TRUE(drive->create_folder("b"));
  EXPECT_EQ(fake.children(old_app, "b").size(), 1U);
  EXPECT_TRUE(fake.children(new_app, "b").empty());

  ASSERT_TRUE(drive->put("a/f", "three"));  // replaces only the newest
  EXPECT_EQ(fake.children(a1, "f").front().content, "one");
  EXPECT_EQ(fake.children(a2, "f").front().content, "three");
  // Unlike put, which touched one file, remove deletes the "f" in both parents; otherwise the
  // older one would reappear under the path.
  ASSERT_TRUE(drive->remove("a/f"));
  EXPECT_TRUE(fake.children(a1, "f").empty());
  EXPECT_TRUE(fake.children(a2, "f").empty());
}

TEST_F(GoogleDrive, LargeWritesGoThroughASessionInPieces) {
  auto drive = client();
  ASSERT_TRUE(drive->create_folder("blobs"));
  struct Case {
    std::size_t size;
    std::vector<std::string> ranges;  // empty: one multipart request
  };
  // The sizes sit on the limits. 5,242,880 bytes still fit one request and one byte more opens a
  // session, though it fills a single piece. 16,777,216 is exactly twice 8,388,608, so no empty
  // third piece may follow. 20,000,000 leaves a last piece of 3,222,784 bytes.
  const Case cases[] = {
      {5'242'880, {}},
      {5'242'881, {"bytes 0-5242880/5242881"}},
      {16'777'216, {"bytes 0-8388607/16777216", "bytes 8388608-16777215/16777216"}},
      {20'000'000, {"bytes 0-8388607/20000000", "bytes 8388608-16777215/20000000", "bytes 16777216-19999999/20000000"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string bytes(c.size, 'b');
    // The last byte differs per case ('0', '1', ...), so the tag and the read back depend on the
    // final byte of the last piece having arrived.
    bytes[c.size - 1] = static_cast<char>('0' + n);
    fake.server().clear_log();
    const std::string path = "blobs/p" + std::to_string(n++);
    auto tag = drive->put_if_absent(path, bytes);
    ASSERT_TRUE(tag) << c.size;
    EXPECT_EQ(*tag, md5_hex(bytes));
    std::vector<std::string> ranges;
    for (const auto& r : fake.server().log()) {
      if (r.method == "PUT") {
        ranges.push_back(r.header("content-range"));
        // The pieces go to the session address without the access token; the request that opened
        // the session is the one that carries authorization.
        EXPECT_EQ(r.header("authorization"), "");
      }
    }
    EXPECT_EQ(ranges, c.ranges) << c.size;
    if (!c.ranges.empty()) {
      EXPECT_EQ(sent("uploadType=resumable"), 1U);
      // The opening request comes directly before the pieces. With three pieces that is the fourth
      // entry from the end. This must be read before the get below adds to the log.
      const auto opened = fake.server().log()[fake.server().log().size() - c.ranges.size() - 1];
      EXPECT_EQ(opened.header("x-upload-content-length"), std::to_string(c.size));
      // The path has no ".json" ending, so the content is announced as an octet stream, while the
      // opening request's own body is JSON metadata.
      EXPECT_EQ(opened.header("x-upload-content-type"), "application/octet-stream");
      EXPECT_EQ(opened.header("content-type"), "application/json");
    }
    EXPECT_EQ(drive->get(path)->bytes, bytes);
  }
  // A large replace keeps the file and sends {} as its metadata.
  fake.server().clear_log();
  // blobs/p0 was written above as a single request. Replacing it with 5,242,881 bytes opens the
  // session by PATCH on the existing id, so no second file of that name appears.
  ASSERT_TRUE(drive->put("blobs/p0", std::string(5'242'881, 'r')));
  EXPECT_EQ(sent("PATCH /upload/drive/v3/files/"), 1U);
  EXPECT_EQ(drive->get("blobs/p0")->bytes, std::string(5'242'881, 'r'));
}

TEST_F(GoogleDrive, BrokenUploadAnswersFailAndRecordNothing) {
  auto drive = client();
  ASSERT_TRUE(drive->create_folder("d"));
  // The answer is a 200 with an id but an empty checksum. Without a tag the write has nothing to
  // return, so it fails instead of reporting success with an empty tag.
  fake.server().script("uploadType=multipart", FakeAnswer::json(200, R"({"id":"zz","md5Checksum":""})"));
  EXPECT_EQ(drive->put("d/f", "x").error(), DriveError::failed("Google Drive: put failed"));
  EXPECT_EQ(log.count("Google Drive: put's answer did not read"), 1U);

  auto big = fast(fake.base());
  // With both limits at 4, the ten bytes below go through a session as pieces of 4, 4 and 2.
  big.single_request_limit = 4;
  big.piece_size = 4;
  auto small_pieces = client(big);
  fake.server().clear_log();
  // The session opens with no Location, and next with one on another host. Both are treated as an
  // answer that did not read, before any piece is sent.
  fake.server().script("uploadType=resumable", FakeAnswer::status_only(200));
  EXPECT_EQ(small_pieces->put("d/g", "0123456789").error(), DriveError::failed("Google Drive: put failed"));
  fake.server().script("uploadType=resumable", FakeAnswer::status_only(200).with("Location", "http://example.com/s"));
  EXPECT_EQ(small_pieces->put("d/g", "0123456789").error(), DriveError::failed("Google Drive: put failed"));
  EXPECT_EQ(sent("PUT "), 0U);
  // Three such log lines: one from the multipart answer above and one from each of the two session
  // openings.
  EXPECT_EQ(log.count("Google Drive: put's answer did not read"), 3U);

  // A piece other than the last answered 2xx, and a piece answered 503.
  fake.server().script("PUT /upload/session/", FakeAnswer::status_only(200));
  // The 200 meets bytes 0-3 of ten. It ends the session with six bytes unsent, so it must not
  // count as a finished upload.
  EXPECT_EQ(small_pieces->put("d/g", "0123456789").error(), DriveError::failed("Google Drive: put failed"));
  // The 503 names a wait of 120 seconds, which goes back to the caller as rate_limited instead of
  // being followed by a status request.
  fake.server().script("PUT /upload/session/", FakeAnswer::status_only(503).with("Retry-After", "120"));
  EXPECT_EQ(small_pieces->put("d/g", "0123456789").error(), DriveError::rate_limited(std::chrono::seconds(120)));
  EXPECT_TRUE(fake.children(fake.folder_at("Quillory/d"), "g").empty());
  EXPECT_TRUE(fake.children(fake.folder_at("Quillory/d"), "f").empty());
}

// A session address is used only on the scheme, host and port the uploads
// were asked of: one anywhere else gets no request, so none of the bytes.
TEST_F(GoogleDrive, ASessionAddressElsewhereGetsNoBytes) {
  // This server answers 308, which a client would take as a session to go on with, so an empty log
  // here means that nothing was sent to it.
  testing::LoopbackServer elsewhere([](const testing::FakeRequest&) { return FakeAnswer::status_only(308); });
  auto big = fast(fake.base());
  big.single_request_limit = 4;
  big.piece_size = 4;
  auto drive = client(big);
  ASSERT_TRUE(drive->create_folder("d"));
  const std::string port = std::to_string(fake.server().port());
  // The addresses differ from the fake's base in one part each: the port, the host name, and the
  // scheme. A second name for the same machine does not count as the same host.
  for (const std::string& address : {elsewhere.base() + "/upload/session/x",
                                     "http://localhost:" + port + "/upload/session/x",
                                     "https://127.0.0.1:" + port + "/upload/session/x"}) {
    fake.server().clear_log();
    fake.server().script("uploadType=resumable", FakeAnswer::status_only(200).with("Location", address));
    EXPECT_EQ(drive->put("d/g", "0123456789").error(), DriveError::failed("Google Drive: put failed")) << address;
    EXPECT_EQ(sent("PUT "), 0U) << address;
  }
  EXPECT_TRUE(elsewhere.log().empty());
  EXPECT_TRUE(fake.children(fake.folder_at("Quillory/d"), "g").empty());
}

TEST_F(GoogleDrive, UploadsResumeWhereTheSessionSaysItGot) {
  using testing::UploadFaults;
  auto s = fast(fake.base());
  s.single_request_limit = 4;
  s.piece_size = 8;
  auto drive = client(s);
  ASSERT_TRUE(drive->create_folder("d"));
  // Ten digits, 26 letters and 4 capitals make 40 bytes. No character repeats, so a piece sent
  // from a wrong offset changes the content and its checksum.
  const std::string bytes = "0123456789abcdefghijklmnopqrstuvwxyzABCD";  // five pieces of 8
  struct Case {
    UploadFaults::Kind kind;
    std::vector<std::string> ranges;  // of the PUTs, status requests included
  };
  const Case cases[] = {
      {UploadFaults::Kind::keep_part,
       {"bytes 0-7/40", "bytes 8-15/40", "bytes 11-18/40", "bytes 19-26/40", "bytes 22-29/40", "bytes 30-37/40",
        "bytes 33-39/40"}},
      {UploadFaults::Kind::fail_503,
       {"bytes 0-7/40", "bytes 8-15/40", "bytes */40", "bytes 8-15/40", "bytes 16-23/40", "bytes */40", "bytes 16-23/40",
        "bytes 24-31/40", "bytes */40", "bytes 24-31/40", "bytes 32-39/40", "bytes */40", "bytes 32-39/40"}},
      {UploadFaults::Kind::drop,
       {"bytes 0-7/40", "bytes 8-15/40", "bytes */40", "bytes 11-18/40", "bytes 19-26/40", "bytes */40", "bytes 22-29/40",
        "bytes 30-37/40", "bytes */40", "bytes 33-39/40"}},
  };
  for (const auto& c : cases) {
    // Setting the faults anew for each case gives each upload the same pattern, and the path
    // carries the kind's number so that no case replaces another's file.
    fake.upload_faults({.kind = c.kind, .every = 2, .kept_part = 3});
    fake.server().clear_log();
    const std::string path = "d/f" + std::to_string(static_cast<int>(c.kind));
    auto tag = drive->put(path, bytes);
    ASSERT_TRUE(tag) << static_cast<int>(c.kind);
    EXPECT_EQ(*tag, md5_hex(bytes));
    EXPECT_EQ(drive->get(path)->bytes, bytes);
    std::vector<std::string> ranges;
    for (const auto& r : fake.server().log()) {
      // The log also holds searches, the session opening and the get above; taking PUTs alone
      // leaves the pieces and status requests in the order sent.
      if (r.method == "PUT") ranges.push_back(r.header("content-range"));
    }
    EXPECT_EQ(ranges, c.ranges) << static_cast<int>(c.kind);
  }
  fake.upload_faults({});

  // The answer to a piece that completed the file was lost: the status request finds the file.
  fake.server().clear_log();
  fake.server().script("PUT /upload/session/", FakeAnswer::status_only(502));  // not kept
  // The scripted 502 is not among the counted pieces, so the fifth is 32-39, the last. It is kept
  // whole (8 bytes) and its answer dropped, which leaves a complete file the client has not heard
  // of.
  fake.upload_faults({.kind = UploadFaults::Kind::drop, .every = 5, .kept_part = 8});
  ASSERT_EQ(drive->put("d/whole", bytes), md5_hex(bytes));
  EXPECT_EQ(fake.server().log().back().header("content-range"), "bytes */40");
  fake.upload_faults({});

  // A session that is gone starts over once; gone twice, the file is not found.
  fake.server().clear_log();
  fake.server().script("PUT /upload/session/", FakeAnswer::json(404, "{}"));
  // The 404 on the first piece makes the client open a second session and send from byte 0 again,
  // hence two openings below.
  ASSERT_EQ(drive->put("d/again", bytes), md5_hex(bytes));
  EXPECT_EQ(sent("uploadType=resumable"), 2U);
  // The first session answers 410 and its replacement 404. Both codes mean a session that is gone,
  // and a second loss ends the write.
  fake.server().script("PUT /upload/session/", FakeAnswer::json(410, "{}"));
  fake.server().script("PUT /upload/session/", FakeAnswer::json(404, "{}"));
  EXPECT_EQ(drive->put("d/again", bytes).error(), DriveError::not_found());

  // Failures in a row stop as the pipeline does; a session that never moves does not read.
  fake.server().clear_log();
  // The first 503 meets piece 0-7 and the other two meet the status requests after it, which makes
  // three failures in a row. No Retry-After is given, and the wait returned is 60 seconds.
  for (int i = 0; i < 3; ++i) fake.server().script("PUT /upload/session/", FakeAnswer::status_only(503));
  EXPECT_EQ(drive->put("d/g", bytes).error(), DriveError::rate_limited(std::chrono::seconds(60)));
  std::vector<std::string> asked;
  for (const auto& r : fake.server().log()) {
    if (r.method == "PUT") asked.push_back(r.header("content-range"));
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"bytes 0-7/40", "bytes */40", "bytes */40"}));
  EXPECT_EQ(log.count("Google Drive: put got 503 on a chunk, and stops for now"), 1U);
  // A 308 without a Range says that no byte is held, so the upload would start from 0 each time.
  // Such a session has to end as a failure, or the put would loop.
  for (int i = 0; i < 3; ++i) fake.server().script("PUT /upload/session/", FakeAnswer::status_only(308));
  EXPECT_EQ(drive->put("d/g", bytes).error(), DriveError::failed("Google Drive: put failed"));
  // A Range whose end is not a number gives no offset to go on from, so the write fails and does
  // not guess one.
  fake.server().script("PUT /upload/session/", FakeAnswer::status_only(308).with("Range", "bytes=0-x"));
  EXPECT_EQ(drive->put("d/g", bytes).error(), DriveError::failed("Google Drive: put failed"));
  EXPECT_TRUE(fake.children(fake.folder_at("Quillory/d"), "g").empty());
}

TEST_F(GoogleDrive, MissingFoldersAnswerNotFoundAndSendNoUpload) {
  auto drive = client();
  // The empty path makes the app folder alone, so "stacks" is the first missing segment below.
  ASSERT_TRUE(drive->create_folder(""));
  fake.server().clear_log();
  // put does not make missing folders; a caller has to run create_folder first. The refusal comes
  // before the content is sent.
  EXPECT_EQ(drive->put("stacks/s/head.json", "{}").error(), DriveError::not_found());
  EXPECT_EQ(sent("/upload/"), 0U);
  ASSERT_TRUE(drive->create_folder("stacks/s"));
  EXPECT_TRUE(drive->put("stacks/s/head.json", "{}"));

  // The dot may be a middle segment or the whole path. Zero requests shows that the check comes
  // before the folder walk, so ".." cannot be searched for as a folder name.
  for (const char* path : {"stacks/./s/head.json", "stacks/../x", "..", "."}) {
    fake.server().clear_log();
    EXPECT_EQ(drive->get(path).error(), DriveError::not_found()) << path;
    EXPECT_EQ(drive->put(path, "x").error(), DriveError::not_found()) << path;
    EXPECT_EQ(drive->list(path).error(), DriveError::not_found()) << path;
    EXPECT_EQ(drive->create_folder(path).error(), DriveError::not_found()) << path;
    EXPECT_EQ(sent(), 0U) << path;
  }
}

TEST_F(GoogleDrive, ANewFileAnswered404EmptiesTheFolderCache) {
  auto drive = client();
  ASSERT_TRUE(drive->create_folder("d"));
  // A 404 on a new file points at its parent, since the file has no id yet: the cached folder may
  // be gone, so the cached ids are given up.
  fake.server().script("uploadType=multipart", FakeAnswer::json(404, "{}"));
  EXPECT_EQ(drive->put("d/f", "x").error(), DriveError::not_found());
  fake.server().clear_log();
  ASSERT_TRUE(drive->list("d"));
  EXPECT_EQ(sent(), 3U);  // the app folder, d, then the children: nothing came from the cache
  fake.server().clear_log();
  ASSERT_TRUE(drive->list("d"));
  // The walk in the previous listing filled the cache again, so just the search for children is
  // left.
  EXPECT_EQ(sent(), 1U);
}

TEST_F(GoogleDrive, SearchesArePagedAndEscaped) {
  auto s = fast(fake.base());
  s.page_size = 1000;
  auto drive = client(s);
  ASSERT_TRUE(drive->create_folder("many"));
  const std::string many = fake.folder_at("Quillory/many");
  // 2,500 files at 1,000 a page make pages of 1,000, 1,000 and 500, which are the three requests
  // expected below. The fake's page token is the offset of the next page.
  for (int i = 0; i < 2500; ++i) fake.add_file("f" + std::to_string(i), many, "");
  fake.server().clear_log();
  auto listed = drive->list("many");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 2500U);
  const auto sent_log = fake.server().log();
  ASSERT_EQ(sent_log.size(), 3U);  // the folder walk came from the cache
  EXPECT_FALSE(sent_log[0].has_param("pageToken"));
  EXPECT_EQ(sent_log[1].param("pageToken"), "1000");
  EXPECT_EQ(sent_log[0].param("fields"), "nextPageToken,files(id,name,mimeType,size,md5Checksum,createdTime,modifiedTime)");
  EXPECT_EQ(sent_log[0].param("spaces"), "drive");
  EXPECT_EQ(sent_log[0].param("pageSize"), "1000");
  EXPECT_NE(sent_log[0].target.find("trashed+%3D+false"), std::string::npos);

  // The third page fails after 2,000 entries were read. The whole listing fails, because a short
  // list would look as if the other files were gone.
  fake.server().script("pageToken=2000", FakeAnswer::status_only(400));
  EXPECT_EQ(drive->list("many").error(), DriveError::failed("Google Drive: list failed"));

  fake.server().clear_log();
  // The name holds an apostrophe and one backslash. In the query each gets a backslash before it,
  // or the apostrophe would end the quoted name early.
  EXPECT_EQ(drive->get("many/it's a \\ name").error(), DriveError::not_found());
  EXPECT_EQ(fake.server().log().back().param("q").find("name = 'it\\'s a \\\\ name'") != std::string::npos, true);
}

TEST_F(GoogleDrive, AListingThatNeverEndsStopsAsAFailedRead) {
  auto s = fast(fake.base());
  s.page_size = 10;
  s.http.most_pages = 3;
  auto drive = client(s);
  ASSERT_TRUE(drive->create_folder("many"));
  const std::string many = fake.folder_at("Quillory/many");
  for (int i = 0; i < 30; ++i) fake.add_file("f" + std::to_string(i), many, "");
  ASSERT_EQ(drive->list("many")->size(), 30U);  // three pages: at the cap
  // With 31 files the third page of ten still offers a fourth. The cap of 3 stops there, and the
  // 30 entries already read are not returned as if they were the full listing.
  fake.add_file("one more", many, "");
  fake.server().clear_log();
  EXPECT_EQ(drive->list("many").error(), DriveError::listing_too_long("Google Drive: list failed"));
  EXPECT_EQ(sent(kFolderSearch), 3U);
  EXPECT_EQ(log.count("Google Drive: list read 3 pages and the drive offered more, so it stops"), 1U);

  // A drive that answers the same next page again: the listing ends at the
  // first repeat, though the drive would end it a page later.
  const std::string again = R"({"files":[{"id":"x","name":"x"}],"nextPageToken":"again"})";
  auto endless = client();
  ASSERT_TRUE(endless->list("many"));  // the folder walk, cached
  fake.server().clear_log();
  fake.server().script(std::string(kFolderSearch), FakeAnswer::json(200, again));
  fake.server().script(std::string(kFolderSearch), FakeAnswer::json(200, again));
  fake.server().script(std::string(kFolderSearch), FakeAnswer::json(200, R"({"files":[]})"));
  EXPECT_EQ(endless->list("many").error(), DriveError::listing_too_long("Google Drive: list failed"));
  EXPECT_EQ(sent(), 2U);
  EXPECT_EQ(log.count("Google Drive: list's next page was one it had read, so it stops"), 1U);
}

// A page of `n` files, with a next-page token when one is given.
std::string search_page(int n, const std::string& token = {}) {
  std::string files;
  for (int i = 0; i < n; ++i) {
    if (i != 0) files += ',';
    // The files share the name "e" and differ by id. Files are not merged by name in a listing, so
    // n files give n entries.
    files += R"({"id":"e)" + std::to_string(i) + R"(","name":"e"})";
  }
  return R"({"files":[)" + files + "]" + (token.empty() ? "" : R"(,"nextPageToken":")" + token + "\"") + "}";
}

// A drive that hands out ever-new page tokens or pages of endless entries:
// the listings of one run share one budget of pages and of entries, a
// listing keeps no page that would take it past its own cap, and each ends
// as a failed read; the next run has the whole budget again.
TEST_F(GoogleDrive, ListingsAreBoundedInPagesAndEntriesAcrossARun) {
  // Three bounds meet here: 3 further pages and 45 entries for a run, and 25 entries for one
  // listing (most_entries below). The first page of a listing does not count as a further page.
  auto budget = std::make_shared<ListingBudget>(ListingBounds{.pages = 3, .entries = 45});
  auto s = fast(fake.base());
  s.page_size = 10;
  s.http.most_entries = 25;
  s.http.run_listings = budget;
  auto drive = client(s);
  ASSERT_TRUE(drive->create_folder("many"));
  const std::string many = fake.folder_at("Quillory/many");
  for (int i = 0; i < 20; ++i) fake.add_file("f" + std::to_string(i), many, "");
  ASSERT_TRUE(drive->list("many"));  // the folder walk, cached
  const auto failed = DriveError::listing_too_long("Google Drive: list failed");

  // The setup above also drew on the budget, so it is renewed before anything is counted.
  budget->renew();
  ASSERT_EQ(drive->list("many")->size(), 20U);  // a page followed, 20 entries
  // The listing before took 1 further page, so 2 are left. The first scripted page is free, the
  // next two use those up, and the page that "new2" offers is refused: three searches.
  for (int i = 0; i < 3; ++i) {
    fake.server().script(std::string(kFolderSearch), FakeAnswer::json(200, search_page(1, "new" + std::to_string(i))));
  }
  fake.server().clear_log();
  EXPECT_EQ(drive->list("many").error(), failed);
  EXPECT_EQ(sent(kFolderSearch), 3U);
  EXPECT_EQ(log.count("Google Drive: list would pass the 3 further pages the drive's listings may read in one sync "
                      "run, so it stops"),
            1U);
  fake.server().clear_log();
  EXPECT_EQ(drive->list("many").error(), failed);  // spent for this run: no page past the first
  EXPECT_EQ(sent(kFolderSearch), 1U);

  budget->renew();
  // Two listings of 20 entries bring the run to 40. The third listing's first page of ten would
  // make 50, past 45, so it is stopped after one request.
  ASSERT_EQ(drive->list("many")->size(), 20U);
  ASSERT_EQ(drive->list("many")->size(), 20U);
  fake.server().clear_log();
  EXPECT_EQ(drive->list("many").error(), failed);  // 40 entries read, and the first page passes 45
  EXPECT_EQ(sent(kFolderSearch), 1U);
  EXPECT_EQ(log.count("Google Drive: list would pass the 45 entries the drive's listings may read in one sync run, "
                      "so it stops"),
            1U);

  // One page of more entries than a listing holds, though it is the last.
  budget->renew();
  // 26 entries break the cap of 25 even though no page follows, so the size is checked on a last
  // page too.
  fake.server().script(std::string(kFolderSearch), FakeAnswer::json(200, search_page(26)));
  EXPECT_EQ(drive->list("many").error(), failed);
  EXPECT_EQ(log.count("Google Drive: list would hold more than 25 entries, so it stops"), 1U);
  // Exactly 25 are allowed. 26 and 25 together would pass the run's 45, so the page refused above
  // was not charged to the run.
  fake.server().script(std::string(kFolderSearch), FakeAnswer::json(200, search_page(25)));
  EXPECT_TRUE(drive->list("many"));
}

// A drive that hands out page after page of a few entries is stopped after a
// few such pages, while full pages go on to the entries' budget; and a folder
// of more notes than one import of 100 MB makes lists whole.
TEST_F(GoogleDrive, ThinPagesHaveASmallBudgetAndFullOnesALargeOne) {
  // A further page of fewer than 5 entries is thin, and a run may read 2 of those; the other
  // bounds keep their defaults.
  auto budget = std::make_shared<ListingBudget>(ListingBounds{.thin_pages = 2, .thin_entries = 5});
  auto s = fast(fake.base());
  s.page_size = 10;
  s.http.run_listings = budget;
  auto drive = client(s);
  ASSERT_TRUE(drive->create_folder("many"));
  ASSERT_TRUE(drive->list("many"));  // the folder walk, cached
  budget->renew();
  // Six full pages of ten and a last one of 4 make 64 entries. Six further pages do not trouble
  // the thin bound of 2, because the full ones are not held against it.
  for (int i = 0; i < 6; ++i) {
    fake.server().script(std::string(kFolderSearch), FakeAnswer::json(200, search_page(10, "full" + std::to_string(i))));
  }
  fake.server().script(std::string(kFolderSearch), FakeAnswer::json(200, search_page(4)));
  EXPECT_EQ(drive->list("many")->size(), 64U);
  // The budget is not renewed before this listing, so it belongs to the same run. Its pages of 4
  // are thin, and the drive is asked three times before the listing fails.
  for (int i = 0; i < 3; ++i) {
    fake.server().script(std::string(kFolderSearch), FakeAnswer::json(200, search_page(4, "thin" + std::to_string(i))));
  }
  fake.server().clear_log();
  EXPECT_EQ(drive->list("many").error(), DriveError::listing_too_long("Google Drive: list failed"));
  EXPECT_EQ(sent(kFolderSearch), 3U);
  EXPECT_EQ(log.count("Google Drive: list would pass the 2 further pages of fewer than 5 entries the drive's listings "
                      "may read in one sync run, so it stops"),
            1U);

  // A script left over would answer the folder walk of the next client, so the queue has to be
  // empty here.
  ASSERT_EQ(fake.server().scripts_left(), 0U);
  auto defaults = fast(fake.base());
  defaults.http.run_listings = std::make_shared<ListingBudget>();
  auto whole = client(defaults);
  ASSERT_TRUE(whole->list("many"));
  constexpr int kFull = 200;
  for (int i = 0; i < kFull; ++i) {
    // Each page needs a token of its own, since a repeated one ends the listing. 200 pages of
    // 1,000 and a last page of 1 give the 200,001 entries expected below.
    fake.server().script(std::string(kFolderSearch), FakeAnswer::json(200, search_page(1000, "p" + std::to_string(i))));
  }
  fake.server().script(std::string(kFolderSearch), FakeAnswer::json(200, search_page(1)));
  const auto listed = whole->list("many");
  ASSERT_TRUE(listed) << drive_error_words(listed.error());
  EXPECT_EQ(listed->size(), 200'001U);
}

TEST_F(GoogleDrive, TheFolderCacheSparesTheWalkForItsLifetime) {
  auto s = fast(fake.base());
  s.folder_ttl = std::chrono::milliseconds(300);
  auto drive = client(s);
  // create_folder leaves the folders it made in the cache, so the first listing needs no walk. The
  // sleep of 350 ms then outlasts the lifetime of 300 ms.
  ASSERT_TRUE(drive->create_folder("a/b"));
  fake.server().clear_log();
  ASSERT_TRUE(drive->list("a/b"));
  EXPECT_EQ(sent(), 1U);  // children only
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  fake.server().clear_log();
  ASSERT_TRUE(drive->list("a/b"));
  EXPECT_EQ(sent(), 4U);  // app folder, a, b, then the children

  // A missing folder empties the cache: the next walk starts from the app folder.
  EXPECT_EQ(drive->list("a/missing").error(), DriveError::not_found());
  fake.server().clear_log();
  ASSERT_TRUE(drive->list("a/b"));
  EXPECT_EQ(sent(), 4U);
}

TEST_F(GoogleDrive, RecordedIdsFindFilesTheSearchMissesAndForgetMovedOnes) {
  auto drive = client();
  ASSERT_TRUE(drive->create_folder("d"));
  ASSERT_TRUE(drive->put("d/f", "mine"));
  // Drive's search lags behind: the file is still found by its id.
  fake.server().script("mimeType+%21%3D", FakeAnswer::json(200, R"({"files":[]})"));
  auto got = drive->get("d/f");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "mine");
  // One lookup by id, with the id that put recorded. It asks for trashed, parents and name as
  // well, so the client can tell whether the file still belongs to the path.
  EXPECT_EQ(sent("?fields=id,name,mimeType,size,md5Checksum,createdTime,modifiedTime,trashed,parents"), 1U);

  // Trashed: dropped for get (and its id forgotten), answered to delete.
  const std::string id = fake.children(fake.folder_at("Quillory/d"), "f").front().id;
  ASSERT_TRUE(drive->put("d/t", "t"));
  const std::string trashed = fake.children(fake.folder_at("Quillory/d"), "t").front().id;
  fake.trash(trashed);
  fake.server().clear_log();
  // Searches ask for items that are not trashed, so the file is found by its recorded id. Delete
  // accepts it there, where get would drop it, and so the DELETE is sent.
  ASSERT_TRUE(drive->remove("d/t"));
  EXPECT_EQ(sent("DELETE /drive/v3/files/" + trashed), 1U);

  // The id still exists but now bears the name "g". The first get looks it up, sees that it no
  // longer fits the path and forgets it, so the second get sends no lookup.
  fake.rename(id, "g");
  EXPECT_EQ(drive->get("d/f").error(), DriveError::not_found());
  fake.server().clear_log();
  EXPECT_EQ(drive->get("d/f").error(), DriveError::not_found());
  EXPECT_EQ(sent("trashed,parents"), 0U);  // forgotten
}

TEST_F(GoogleDrive, AFolderGoneFromUnderTheCacheIsNothingFoundAndRecordedIdsStillAnswer) {
  auto drive = client();
  ASSERT_TRUE(drive->create_folder("d"));
  ASSERT_TRUE(drive->put("d/f", "mine"));
  fake.remove(fake.folder_at("Quillory/d"));  // the file this client wrote stays
  // d is still cached: Drive answers the search under it with 404.
  fake.server().clear_log();
  // The 404 from the search under the cached folder counts as an empty result and not as a
  // failure, which lets the recorded id be tried.
  auto got = drive->get("d/f");
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->bytes, "mine");
  EXPECT_EQ(sent("trashed,parents"), 1U);
  // This is the start of a search under 'root', the first step of a walk. Zero shows that get did
  // not walk again after the 404.
  EXPECT_EQ(sent("q=%27root%27"), 0U);

  // The 404 emptied the folder cache: the next write walks from the app
  // folder, finds no d, and a new d takes it.
  fake.server().clear_log();
  EXPECT_EQ(drive->put("d/g", "x").error(), DriveError::not_found());
  EXPECT_EQ(sent("q=%27root%27"), 1U);
  ASSERT_TRUE(drive->create_folder("d"));
  ASSERT_TRUE(drive->put("d/g", "x"));
  EXPECT_EQ(fake.children(fake.folder_at("Quillory/d"), "g").size(), 1U);
}

TEST_F(GoogleDrive, IdsAreEscapedInAddressesAndContentFollowsARedirect) {
  const std::string app = fake.add_folder("Quillory", "root");
  // The last argument sets the file's id. A "+" in it has to reach the address as %2B.
  fake.add_file("f", app, "plus", "a+b");
  fake.redirect_content(true);
  auto drive = client();
  auto got = drive->get("f");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "plus");
  EXPECT_EQ(sent("GET /drive/v3/files/a%2Bb?alt=media"), 1U);
  // The content request is answered by a redirect to /download/, and following it takes one
  // further request.
  EXPECT_EQ(sent("GET /download/"), 1U);
}

// A note file above 64 MiB (a sealed note with two large pictures, while
// sealed notes sync) comes back whole.
TEST_F(GoogleDrive, AFileAbove64MiBDownloadsWhole) {
  // This is 67,112,960 bytes, 4,096 past 64 MiB, so a cap on the answer at that size would cut or
  // refuse it.
  std::string big(64 * 1024 * 1024 + 4096, 'g');
  big.front() = '{';
  big.back() = '}';
  const std::string app = fake.add_folder("Quillory", "root");
  fake.add_file("big.json", app, big);
  auto got = client()->get("big.json");
  ASSERT_TRUE(got) << drive_error_words(got.error());
  EXPECT_EQ(got->bytes.size(), big.size());
  // A plain boolean check keeps gtest from printing both contents of 64 MiB when they differ.
  EXPECT_TRUE(got->bytes == big);
  EXPECT_EQ(got->tag, md5_hex(big));
}

TEST_F(GoogleDrive, DeleteStopsAtAFailureAndKeepsTheRecordedIds) {
  const std::string app = fake.add_folder("Quillory", "root");
  fake.add_file("f", app, "old");
  auto drive = client();
  ASSERT_TRUE(drive->put("f", "new"));  // replaces, records the id
  fake.add_file("f", app, "newest");
  // Deleting begins with the newest file. Three 500s in a row end that delete as offline, and the
  // loop stops before the older file, so both remain.
  for (int i = 0; i < 3; ++i) fake.server().script("DELETE /drive/v3/files/", FakeAnswer::status_only(500));
  EXPECT_EQ(drive->remove("f").error(), DriveError::offline());
  EXPECT_EQ(fake.children(app, "f").size(), 2U);
  // The recorded id stays: a lagging search still finds this client's file.
  fake.server().script("mimeType+%21%3D", FakeAnswer::json(200, R"({"files":[]})"));
  // "new" is the content this client wrote, while the file added later holds "newest". Getting
  // "new" shows that the recorded id outlived the failed delete.
  EXPECT_EQ(drive->get("f")->bytes, "new");
  // This 404 meets the newest file, which the fake keeps because the scripted answer took the
  // place of the real delete. The loop goes on to the older file and removes it.
  fake.server().script("DELETE /drive/v3/files/", FakeAnswer::status_only(404));
  ASSERT_TRUE(drive->remove("f"));
  // The newest counted as already gone; the other was deleted.
  ASSERT_EQ(fake.children(app, "f").size(), 1U);
  EXPECT_EQ(fake.children(app, "f").front().content, "newest");
}

TEST_F(GoogleDrive, OperationsOnTheRuntimeAreRefusedAndSendNothing) {
  auto drive = client();
  Runtime rt(1, 1);
  std::promise<DriveError> listed, written;
  // One operation runs on the pool and one on the io thread, since blocking either could stall the
  // work that the call waits for.
  asio::post(rt.pool(), [&] { listed.set_value(drive->list("").error()); });
  asio::post(rt.io(), [&] { written.set_value(drive->put_if_absent("x", "y").error()); });
  // Waiting on both futures makes sure the posted calls have finished before the requests and
  // token refreshes are counted.
  EXPECT_EQ(listed.get_future().get(), DriveError::failed("Google Drive: list failed"));
  EXPECT_EQ(written.get_future().get(), DriveError::failed("Google Drive: put_if_absent failed"));
  EXPECT_EQ(sent(), 0U);
  EXPECT_EQ(tokens->refreshes(), 0);
  EXPECT_EQ(log.count("Google Drive: list was called on the async runtime, and refused"), 1U);
}

TEST(GoogleNames, ContentTypesAndMultipartBodies) {
  EXPECT_EQ(google_content_type("head.json"), "application/json");
  EXPECT_EQ(google_content_type(".json"), "application/json");
  // The ending must be ".json" exactly: other case, a missing dot or a missing letter gives the
  // general type, as does an empty name.
  for (const char* name : {"blob.JSON", "json", ".jso", ""}) EXPECT_EQ(google_content_type(name), "application/octet-stream");
  auto [type, body] = google_multipart_body("{}", "application/octet-stream", "");
  // The boundary is what follows the "=" in the content type, and the expected body below is built
  // from it.
  const std::string b = type.substr(type.find('=') + 1);
  EXPECT_EQ(b.size(), 41U);
  // Empty content still gets its own part: the blank line after its header is followed at once by
  // the line break that belongs to the closing boundary.
  EXPECT_EQ(body, "--" + b + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n{}\r\n--" + b +
                      "\r\nContent-Type: application/octet-stream\r\n\r\n\r\n--" + b + "--\r\n");
  // The boundary is drawn afresh on each call, so two bodies of equal input carry different
  // content types.
  EXPECT_NE(google_multipart_body("{}", "x", "").first, type);
}

}  // namespace
}  // namespace quillory::desktop
