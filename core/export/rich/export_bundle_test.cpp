/*
 * Follows the rich export from stored notes to finished documents. A shared fixture fills one
 * stack with plain, pictured, sealed, archived and trashed notes; export_stack_collect turns it
 * into a set, and the zip, HTML and Markdown writers are run on that set. Other tests cover the
 * palette check and the copying of a single note. Expected colours can be read off the test
 * palette, whose entries count upwards, so a colour names the entry it came from.
 */
#include "core/export/rich/export_bundle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/attachments/attachment_transactions.h"
#include "core/crypto/sha256.h"
#include "core/export/rich/export_collect.h"
#include "core/export/rich/note_formats.h"
#include "core/export/rich/rich_test_support.h"
#include "core/vault/vault_test_fixture.h"

namespace quillory {
namespace {

using rich_test::palette;
using rich_test::png_bytes;
using rich_test::ZipFile;

class RichExportStoreTest : public vault_test::VaultTest {
 protected:
  // Returns the SHA-256 of the bytes, which is the id under which notes refer to the picture.
  std::string add_picture(std::string_view tail) {
    auto a = attachment_add_accessor(store(), png_bytes(tail));
    EXPECT_TRUE(a) << a.error().display();
    return sha256_hex(png_bytes(tail));
  }
  // Gives the stored file's path, so that a test can damage the picture behind the store's back.
  std::string picture_file(const std::string& id) {
    auto r = attachment_resolve(store(), id);
    EXPECT_TRUE(r) << r.error().display();
    return r ? r->file.string() : std::string();
  }
  static std::string img(const std::string& id) { return "<img src=\"attachment://" + id + "\">"; }

  // Stack A: a yellow note, a note with picture P, a sealed note with picture
  // Q, an archived and a trashed note.
  void fill() {
    p_ = add_picture("P");
    q_ = add_picture("Q");
    NewNote yellow;
    yellow.html = "<p>Hello <strong>world</strong></p>";
    yellow.color = PaperColor::yellow;
    // The creation times fix the order the tests rely on: one second, two seconds, and for the
    // sealed note the year 2030 set below, so it comes last.
    yellow.created_at = Timestamp(std::chrono::milliseconds(1'000));
    first_ = create(yellow).id;
    NewNote pictured;
    pictured.html = "<p>pic</p><p>" + img(p_) + "</p>";
    pictured.created_at = Timestamp(std::chrono::milliseconds(2'000));
    second_ = create(pictured).id;
    sealed_ = seal("<p>secret</p><p>" + img(q_) + "</p>").id;
    const std::string archived = create("<p>archived</p>").id;
    const std::string trashed = create("<p>trashed</p>").id;
    // Written straight into the table; notes with either time set must stay out of the collected
    // set.
    exec("UPDATE notes SET archived_at='2026-01-02T00:00:00.000Z' WHERE id=?1", {archived});
    exec("UPDATE notes SET deleted_at='2026-01-02T00:00:00.000Z' WHERE id=?1", {trashed});
    exec("UPDATE notes SET created_at='2030-01-01T00:00:00.000Z' WHERE id=?1", {sealed_});
  }

  std::string p_, q_, first_, second_, sealed_;
};

TEST_F(RichExportStoreTest, CollectLeavesSealedNotesOutWithoutASession) {
  fill();
  auto set = export_stack_collect(store(), notes_test::kStackA, nullptr);
  ASSERT_TRUE(set) << set.error().display();
  // Five notes were created, but two are archived or trashed and one is sealed. The sealed one
  // alone is counted as omitted.
  ASSERT_EQ(set->notes.size(), 2u);
  EXPECT_EQ(set->notes[0].id, first_);
  EXPECT_EQ(set->notes[1].id, second_);
  EXPECT_EQ(set->omitted_vault, 1u);
  // Picture Q is used by the sealed note alone, so it stays out together with that note.
  ASSERT_EQ(set->pictures.size(), 1u);
  EXPECT_TRUE(set->pictures.contains(p_));
}

TEST_F(RichExportStoreTest, CollectOpensSealedNotesUnderAnUnlockedSession) {
  fill();
  auto set = export_stack_collect(store(), notes_test::kStackA, session_.get());
  ASSERT_TRUE(set) << set.error().display();
  ASSERT_EQ(set->notes.size(), 3u);
  const Note& opened = set->notes[2];
  EXPECT_EQ(opened.id, sealed_);
  ASSERT_TRUE(opened.body);
  EXPECT_EQ(opened.body->html, "<p>secret</p><p>" + img(q_) + "</p>");
  EXPECT_EQ(opened.body->plain_text, "secret");
  EXPECT_EQ(opened.body->attachment_refs, std::vector<std::string>{q_});
  // Both pictures are in the store, so the opened note waits for none.
  EXPECT_TRUE(opened.body->expected.empty());
  EXPECT_EQ(set->omitted_vault, 0u);
  EXPECT_EQ(set->pictures.size(), 2u);

  // A session without its key is an error, not a quiet fallback to leaving sealed notes out as a
  // null session does.
  vault_session_forget_key(*session_);
  EXPECT_EQ(export_stack_collect(store(), notes_test::kStackA, session_.get()).error().code(), ErrorCode::vault_locked);
}

TEST_F(RichExportStoreTest, CollectRefusesMissingStacksAndDamagedPictures) {
  fill();
  // An id that belongs to no stack.
  EXPECT_EQ(export_stack_collect(store(), "01HZZZZZZZZZZZZZZZZZZZZZZZ", nullptr).error().code(), ErrorCode::not_found);
  // The PNG signature stays but the content changes, so the bytes no longer match the digest that
  // is their id, and the whole collection fails.
  std::ofstream(picture_file(p_), std::ios::binary | std::ios::trunc) << "\x89PNG\r\n\x1a\nchanged";
  auto r = export_stack_collect(store(), notes_test::kStackA, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().detail(), kExportPictureProblem);
}

TEST_F(RichExportStoreTest, CollectSkipsPicturesStillAwaited) {
  const std::string awaited(64, 'e');
  // Marks the digest as a picture still to arrive; the note then lists it under `expected`, and
  // collecting passes over it where a damaged picture would be an error.
  exec("INSERT INTO sync_expected (sha256, since) VALUES (?1, '2026-01-01T00:00:00.000Z')", {awaited});
  const Note note = create("<p>" + img(awaited) + "</p>");
  ASSERT_TRUE(note.body);
  ASSERT_EQ(note.body->expected, std::vector<std::string>{awaited});
  auto set = export_stack_collect(store(), notes_test::kStackA, nullptr);
  ASSERT_TRUE(set) << set.error().display();
  EXPECT_TRUE(set->pictures.empty());
  // The picture is no picture of the set, so the documents leave it out.
  EXPECT_EQ(*export_join_markdown_notes(*set, false, true, palette()), "");
}

TEST_F(RichExportStoreTest, BundleHoldsEachStacksFilesInOrderAndIsDeterministic) {
  fill();
  add_stack(notes_test::kStackB, "off");
  create("<p>in B " + img(p_) + "</p>", notes_test::kStackB);
  std::vector<ExportSet> sets;
  // Stack A is opened with the session so its sealed note is included; stack B holds no sealed
  // note and needs none.
  sets.push_back(*export_stack_collect(store(), notes_test::kStackA, session_.get()));
  sets.push_back(*export_stack_collect(store(), notes_test::kStackB, nullptr));
  auto zip = export_stack_bundle(sets, false, palette());
  ASSERT_TRUE(zip) << zip.error().display();
  auto again = export_stack_bundle(sets, false, palette());
  ASSERT_TRUE(again);
  EXPECT_TRUE(std::equal(zip->span().begin(), zip->span().end(), again->span().begin(), again->span().end()));

  // Attachments are listed by id, and ids are digests, so whether P or Q comes first has to be
  // worked out here.
  const std::vector<std::string> pictures_a = p_ < q_ ? std::vector{p_, q_} : std::vector{q_, p_};
  const ZipFile file(zip->span());
  EXPECT_NE(file.test().find("No errors detected"), std::string::npos) << file.test();
  EXPECT_EQ(file.names(), "stack-0001/stack.json\nstack-0001/notes.jsonl\nstack-0001/notes.md\nstack-0001/notes.txt\n"
                          "stack-0001/attachments/" + pictures_a[0] + "\nstack-0001/attachments/" + pictures_a[1] +
                              "\nstack-0002/stack.json\nstack-0002/notes.jsonl\nstack-0002/notes.md\n"
                              "stack-0002/notes.txt\nstack-0002/attachments/" + p_ + "\n");
  EXPECT_EQ(file.entry("stack-0001/stack.json"), export_stack_write_json(sets[0].stack));
  // The sealed note's text is present because its set was collected with a session; a picture adds
  // nothing to the plain text.
  EXPECT_EQ(file.entry("stack-0001/notes.txt"), "Hello world\n\npic\n\nsecret");
  const std::string jsonl = file.entry("stack-0001/notes.jsonl");
  // Three notes give two newlines, since the newline stands between lines and not after the last.
  EXPECT_EQ(std::count(jsonl.begin(), jsonl.end(), '\n'), 2);
  EXPECT_EQ(jsonl.substr(0, jsonl.find('\n')), export_note_write_json(sets[0].notes[0]));
  EXPECT_EQ(file.entry("stack-0001/notes.md"),
            "Hello **world**\n\n---\n\npic\n\n![](attachments/" + p_ + ")\n\n---\n\nsecret\n\n![](attachments/" + q_ + ")");
  const auto png = png_bytes("Q");
  EXPECT_EQ(file.entry("stack-0001/attachments/" + q_), std::string(png.begin(), png.end()));

  // Every local header: version 20, no flags, Deflate, 1980-01-01 00:00:00, no extra field.
  const auto bytes = zip->span();
  // Steps from one local header to the next: 30 fixed bytes, then the name, then the compressed
  // data. For "stack-0001/stack.json" that is 30 + 21 plus the compressed size. The walk ends at
  // the first record with another signature, where the local entries are over.
  for (std::size_t at = 0; at + 30 <= bytes.size();) {
    if (!(bytes[at] == 'P' && bytes[at + 1] == 'K' && bytes[at + 2] == 3 && bytes[at + 3] == 4)) break;
    EXPECT_EQ(bytes[at + 8], 8);
    EXPECT_EQ(bytes[at + 10] | bytes[at + 11] | bytes[at + 28] | bytes[at + 29], 0);
    // A zip date packs the year since 1980, month and day, so January 1st of 1980 is 1 × 32 + 1 =
    // 33, or 0x21.
    EXPECT_EQ(bytes[at + 12], 0x21);
    EXPECT_EQ(bytes[at + 13], 0);
    // Sizes are little-endian. The top byte is widened before its shift, because 24 places could
    // overflow an int.
    const std::size_t compressed = bytes[at + 18] | (bytes[at + 19] << 8) | (bytes[at + 20] << 16) |
                                   (static_cast<std::size_t>(bytes[at + 21]) << 24);
    at += 30 + (bytes[at + 26] | (bytes[at + 27] << 8)) + compressed;
  }
}

TEST_F(RichExportStoreTest, BundleOfAnEmptyStackHasThreeEmptyFiles) {
  std::vector<ExportSet> sets;
  sets.push_back(*export_stack_collect(store(), notes_test::kStackA, nullptr));
  auto zip = export_stack_bundle(sets, false, palette());
  ASSERT_TRUE(zip);
  const ZipFile file(zip->span());
  // A stack without notes still gets all four documents, and no attachment entries.
  EXPECT_EQ(file.names(), "stack-0001/stack.json\nstack-0001/notes.jsonl\nstack-0001/notes.md\nstack-0001/notes.txt\n");
  EXPECT_EQ(file.entry("stack-0001/notes.md"), "");
  // Padding sets a least width and never cuts a longer number.
  EXPECT_EQ(export_bundle_folder(10000), "stack-10000");
  // The palette is refused even though no note is there to use a colour.
  EXPECT_EQ(export_stack_bundle(sets, false, {}).error().detail(), kExportPaletteProblem);
}

TEST_F(RichExportStoreTest, HtmlDocumentInlinesPicturesAndStylesEachPaper) {
  fill();
  // Holds an ampersand, angle brackets and quotes, which must come out escaped in both the title
  // and the heading.
  exec("UPDATE stacks SET name='R&D <\"x\">' WHERE id=?1", {std::string(notes_test::kStackA)});
  auto set = export_stack_collect(store(), notes_test::kStackA, nullptr);
  ASSERT_TRUE(set);
  auto html = rich_export_html_document(*set, palette());
  ASSERT_TRUE(html) << html.error().display();
  EXPECT_TRUE(html->starts_with(
      "<!doctype html><html><head><meta charset=\"UTF-8\"><meta http-equiv=\"Content-Security-Policy\" "
      "content=\"default-src 'none'; img-src data:; style-src 'unsafe-inline'; base-uri 'none'; form-action "
      "'none'\"><title>R&amp;D &lt;&quot;x&quot;&gt;</title><style>body{background:#000000;color:#000001;font:"));
  // Entries 0 and 1 colour the page, and each paper then takes 14 more, starting with background
  // and text; paper 0 therefore begins at 2 and its tc-red is 4.
  EXPECT_NE(html->find(".paper-0{background:#000002;color:#000003}.paper-0 .tc-red{color:#000004}"), std::string::npos);
  // Paper 8 starts at 2 + 14 × 8 = 114, so its last entry is 127, or 0x7f. The yellow note is
  // paper 1, and the one without a chosen colour is paper 0.
  EXPECT_NE(html->find(".paper-8 .hl-purple{background-color:#00007f}</style></head><body><h1>R&amp;D "
                       "&lt;&quot;x&quot;&gt;</h1><article class=\"paper-1\"><p>Hello <strong>world</strong></p>"
                       "</article><article class=\"paper-0\"><p>pic</p><p><img src=\"data:image/png;base64,"),
            std::string::npos);
  EXPECT_TRUE(html->ends_with("</article></body></html>"));

  // With no notes, the heading is followed directly by the end of the body.
  ExportSet empty;
  empty.stack.name = "Empty";
  EXPECT_TRUE(rich_export_html_document(empty, palette())->ends_with("<body><h1>Empty</h1></body></html>"));
}

TEST_F(RichExportStoreTest, MarkdownUsesThePapersClassColours) {
  NewNote n;
  n.html = "<p><span class=\"tc-red\">r</span></p>";
  n.color = PaperColor::gray;
  create(n);
  create("<p>second</p>");
  auto set = export_stack_collect(store(), notes_test::kStackA, nullptr);
  ASSERT_TRUE(set);
  // Gray is paper 8: its tc-red is entry 4 + 14 × 8 = 116 (0x74).
  EXPECT_EQ(*export_join_markdown_notes(*set, true, true, palette()),
            "<span style=\"color:#000074\">r</span>\n\n---\n\nsecond");
  // With spans off the colour is dropped and the bare text remains.
  EXPECT_EQ(*export_join_markdown_notes(*set, false, true, palette()), "r\n\n---\n\nsecond");
}

TEST_F(RichExportStoreTest, PaletteIsCheckedBeforeAnyNote) {
  auto p = palette();
  EXPECT_TRUE(export_palette_check(p));
  // Upper-case hex digits are accepted too.
  p[5] = "#ABCDEF";
  EXPECT_TRUE(export_palette_check(p));
  // In turn: a letter that is no hex digit, no leading "#", one digit too many, one too few.
  for (const std::string bad : std::vector<std::string>{"#abcdeg", "0abcdef", "#abcdef0", "#abcde"}) {
    auto q = palette();
    q[3] = bad;
    EXPECT_EQ(export_palette_check(q).error().detail(), kExportPaletteProblem) << bad;
  }
  // The count must match exactly: this leaves one entry too few, and the two added below make it
  // one too many.
  p.pop_back();
  EXPECT_FALSE(export_palette_check(p));
  p.push_back("#000000");
  p.push_back("#000000");
  EXPECT_FALSE(export_palette_check(p));

  ExportSet broken;
  // A note without a body is an error of its own, so the two calls show the order: a bad palette
  // is reported first, and not_found appears once the palette is good.
  broken.notes.emplace_back();  // no body
  EXPECT_EQ(export_join_markdown_notes(broken, false, true, {}).error().detail(), kExportPaletteProblem);
  EXPECT_EQ(export_join_markdown_notes(broken, false, true, palette()).error().code(), ErrorCode::not_found);
}

TEST_F(RichExportStoreTest, NoteFormatsCopyOneNote) {
  const std::string pic = add_picture("F");
  const std::string id = create("<p>Copy <em>me</em> 1_2</p><ul><li><p>x</p></li></ul><p>" + img(pic) + "</p>").id;
  auto plain = note_formats_build(store(), id, std::nullopt);
  ASSERT_TRUE(plain) << plain.error().display();
  // Both Markdown forms share the text, but `markdown` uses "-" bullets and inlines the picture,
  // while `ai` uses "*" and puts a short placeholder in its place.
  EXPECT_TRUE(plain->markdown.starts_with("Copy _me_ 1_2\n\n\n- x\n\n![](data:image/png;base64,"));
  EXPECT_TRUE(plain->ai.starts_with("Copy _me_ 1_2\n\n\n* x\n\n[picture]"));
  EXPECT_TRUE(plain->html.starts_with("<p>Copy <em>me</em> 1_2</p>"));
  EXPECT_EQ(plain->plain, text("SELECT plain_text FROM bodies WHERE note_id=?1", {id}));

  // Passing a palette turns the HTML from a bare fragment into a styled document. It has no
  // heading, as a single note is copied without its stack's name.
  auto documented = note_formats_build(store(), id, palette());
  ASSERT_TRUE(documented);
  EXPECT_NE(documented->html.find("</style></head><body><article class=\"paper-0\"><p>Copy"), std::string::npos);
  EXPECT_EQ(documented->html.find("<h1>"), std::string::npos);

  auto bad = palette();
  bad.pop_back();
  EXPECT_EQ(note_formats_build(store(), id, bad).error().detail(), kExportPaletteProblem);
  // note_formats_build is given no session, so a sealed note is refused as locked even while the
  // fixture's session is open.
  EXPECT_EQ(note_formats_build(store(), seal("<p>s</p>").id, std::nullopt).error().code(), ErrorCode::vault_locked);
  EXPECT_EQ(note_formats_build(store(), "01HZZZZZZZZZZZZZZZZZZZZZZZ", std::nullopt).error().code(),
            ErrorCode::not_found);
}

}  // namespace
}  // namespace quillory
