// Paste to pop over a real store: each clipboard state gives its sentence and
// makes a note only when it should; a pending Vault secret is never popped.
#include "desktop/paste_pop/paste_pop.h"

#include <gtest/gtest.h>

#include "core/attachments/picture_dib.h"
#include "core/crypto/sha256.h"
#include "core/notes/note_accessors.h"
#include "core/store/query.h"
#include "desktop/app/accessors.h"
#include "desktop/app/app_test_support.h"
#include "desktop/platform/headless/headless_clipboard_reader.h"

namespace quillory::desktop {
namespace {

using platform::ClipboardPicture;
using platform::ClipboardText;

// The clipboard is shared with the reader through the pointer, so text set on it is what the next
// paste reads. It has to be declared before the reader, which is initialised from it.
struct PasteFixture : AppFixture {
  std::shared_ptr<platform::HeadlessClipboard> clipboard = std::make_shared<platform::HeadlessClipboard>();
  platform::HeadlessClipboardReader reader{clipboard};

  // The sentence of one paste.
  std::string sentence() { return paste_outcome_sentence(blocking([this] { return paste_to_pop(*app, reader); })); }

  // Expects a query whose first column is an integer. A failed read is recorded as a test failure
  // and gives -1, which no COUNT can return, so it can't be mistaken for a real number.
  std::int64_t count(std::string_view sql) {
    auto n = blocking([&] {
      return app_read(*app, [&](const Store& s) {
        return store_read(s, [&](Connection& c) {
          return core_result(query_row(c, sql, {}, [](const Row& r) { return r.i64(0); }));
        });
      });
    });
    EXPECT_TRUE(n.has_value());
    return n ? *n : -1;
  }
  std::int64_t notes() { return count("SELECT COUNT(*) FROM notes"); }
  // The newest body is the one with the highest rowid. A failed read or a missing value gives an
  // empty string, which then shows up as a mismatch in the caller's comparison.
  std::string last_body() {
    auto html = blocking([&] {
      return app_read(*app, [&](const Store& s) {
        return store_read(s, [&](Connection& c) {
          return core_result(query_row(c, "SELECT html FROM bodies ORDER BY rowid DESC LIMIT 1", {},
                                       [](const Row& r) { return r.lenient_text_bytes(0); }));
        });
      });
    });
    return html && *html ? **html : "";
  }
};

TEST(PasteToPop, EachClipboardStateGivesItsSentence) {
  // An absent text is an empty clipboard, and a forced kind overrides what the reader would
  // answer. The two size limits are hit separately: 524,288 letters would make a body of only
  // 524,295 bytes, so it is the clipboard read that refuses them, while 300,000 ampersands pass
  // the read and fail on the body length.
  const struct {
    std::string name;
    std::optional<std::string> text;
    std::optional<ClipboardText::Kind> forced;
    std::string sentence;
  } cases[] = {
      {"nothing at all", std::nullopt, std::nullopt, "The clipboard is empty. Nothing to pop."},
      {"only white space", " \t\r\n\u00a0", std::nullopt, "The clipboard is empty. Nothing to pop."},
      {"2 MiB of text", std::string(2u << 20, 'a'), std::nullopt,
       "That's too much text for one note, so nothing was popped."},
      {"UTF-16 storage one unit over", std::string(524'288, 'a'), std::nullopt,
       "That's too much text for one note, so nothing was popped."},
      {"300,000 ampersands (a body of 1,500,007 bytes)", std::string(300'000, '&'), std::nullopt,
       "That's too much text for one note, so nothing was popped."},
      {"text that is not UTF-8", std::string("caf\xe9"), std::nullopt,
       "Couldn't read the clipboard. Another app may be using it, so try again."},
      {"an owner that does not answer", "x", ClipboardText::Kind::unreadable,
       "Couldn't read the clipboard. Another app may be using it, so try again."},
      {"a file list", "x", ClipboardText::Kind::no_text, "The clipboard has no text in it. Nothing to pop."},
  };
  for (const auto& c : cases) {
    // A new fixture for each row, so a note made by mistake in one can't upset the count in the
    // next.
    PasteFixture f;
    f.clipboard->set_text(c.text);
    f.reader.force_text(c.forced);
    EXPECT_EQ(f.sentence(), c.sentence) << c.name;
    EXPECT_EQ(f.notes(), 0) << c.name;
  }
}

TEST(PasteToPop, TextBecomesAParagraphNoteInTheCurrentStack) {
  PasteFixture f;
  f.clipboard->set_text("fish & chips #dinner\r\n<b>tonight</b>");
  const auto out = f.blocking([&] { return paste_to_pop(*f.app, f.reader); });
  ASSERT_EQ(out.kind, PasteOutcome::Kind::popped);
  EXPECT_EQ(paste_outcome_sentence(out), "Popped into " + out.stack_name);
  EXPECT_FALSE(out.stack_name.empty());
  EXPECT_EQ(f.notes(), 1);
  // The line break inside the paste becomes a br within one paragraph, and the pasted b tags are
  // escaped, so they show as typed instead of making the word bold. The hashtag stays in the body
  // as well as becoming a tag.
  EXPECT_EQ(f.last_body(), "<p>fish &amp; chips #dinner<br>&lt;b&gt;tonight&lt;/b&gt;</p>");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tags WHERE name = 'dinner'"), 1);
  // The text is left on the clipboard.
  EXPECT_EQ(f.clipboard->text(), "fish & chips #dinner\r\n<b>tonight</b>");
}

TEST(PasteToPop, APendingVaultSecretIsNotPoppedUntilItIsGone) {
  PasteFixture f;
  f.clipboard->set_text("hunter2");
  {
    // The enclosing braces end this lock before the paste below, which takes the same mutex and
    // could not go on while it is held.
    std::lock_guard lock(f.app->clipboard_mutex);
    f.app->clipboard_clear = ClipboardClear{time_now_ms(), sha256_digest("hunter2")};
  }
  EXPECT_EQ(f.sentence(), "That's a Vault secret, so it stays in the Vault.");
  EXPECT_EQ(f.notes(), 0);
  // Another program's text is popped while the record is still pending.
  f.clipboard->set_text("hunter3");
  // Searching backwards from position 0 can match at the very start alone, so this checks the
  // prefix without knowing the stack's name.
  EXPECT_EQ(f.sentence().rfind("Popped into ", 0), 0u);
  EXPECT_EQ(f.notes(), 1);
}

TEST(PasteToPop, APictureBecomesANoteShowingIt) {
  PasteFixture f;
  // A 1 x 1 bitmap as a screenshot tool puts it on the clipboard.
  std::vector<std::uint8_t> dib(44, 0);
  dib[0] = 40, dib[4] = 1, dib[8] = 1, dib[12] = 1, dib[14] = 24;
  dib[40] = 10, dib[41] = 20, dib[42] = 30;
  // The reader hands over PNG bytes, so the bitmap is converted first. The same bytes are hashed
  // below to work out the address the note's body must carry.
  auto png = clipboard_dib_to_png(dib);
  ASSERT_TRUE(png.has_value());
  f.reader.set_picture(ClipboardPicture{ClipboardPicture::Kind::picture, *png});
  EXPECT_EQ(f.sentence().rfind("Popped into ", 0), 0u);
  const auto digest = sha256_digest(std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hash;
  // Each byte gives two digits, the high half first: 10 becomes "0a".
  for (auto b : digest) hash += {kHex[b >> 4], kHex[b & 15]};
  EXPECT_EQ(f.last_body(), "<p><img src=\"attachment://" + hash + "\"></p>");

  // Text wins over a picture.
  f.clipboard->set_text("words");
  // The picture is still set in the reader, but the text read succeeds, so pop_picture is not
  // reached.
  EXPECT_EQ(f.sentence().rfind("Popped into ", 0), 0u);
  EXPECT_EQ(f.last_body(), "<p>words</p>");
}

TEST(PasteToPop, PicturesThatCannotBePopped) {
  // The first two rows end at the picture's kind. The third claims to be a picture, so it gets as
  // far as the attachment write, and the three bytes are refused there, before any note is
  // created.
  const struct {
    std::string name;
    ClipboardPicture picture;
    std::string sentence;
  } cases[] = {
      {"over 48 MiB", {ClipboardPicture::Kind::too_big, {}}, "That picture is too big to pop, so nothing was popped."},
      {"unreadable", {ClipboardPicture::Kind::unreadable, {}},
       "Couldn't read the clipboard. Another app may be using it, so try again."},
      {"not a picture the store keeps", {ClipboardPicture::Kind::picture, {1, 2, 3}},
       "Couldn't save that. It's still on your clipboard."},
  };
  for (const auto& c : cases) {
    PasteFixture f;
    f.reader.set_picture(c.picture);
    EXPECT_EQ(f.sentence(), c.sentence) << c.name;
    EXPECT_EQ(f.notes(), 0) << c.name;
  }
}

TEST(PasteToPop, NoStackToPopInto) {
  PasteFixture f;
  auto archived = f.blocking([&] {
    return app_quiet_write(*f.app, {}, [](const Store& s) {
      // With every stack archived, the lookup succeeds but finds nothing, which is answered as
      // no_stack and not as the not_saved of a failed read.
      return store_write(s, [](Connection& c) { return core_result(execute(c, "UPDATE stacks SET archived_at = 1", {})); });
    });
  });
  // Stops here if the setup failed, because the paste would then find a live stack and the later
  // checks would mislead.
  ASSERT_TRUE(archived.has_value());
  f.clipboard->set_text("words");
  EXPECT_EQ(f.sentence(), "There's no stack to pop into. Open Quillory and add one.");
  EXPECT_EQ(f.notes(), 0);
}

TEST(PasteToPop, TextBoundCountsUtf16Storage) {
  // What counts is UTF-16 units plus one, times two, against 1,048,576 bytes, so 524,287 units is
  // the most that fits. The pair row has 524,286 + 2 = 524,288 units and fails; the last row is
  // 524,288 bytes long but only 524,287 units, and fits.
  const struct {
    std::string text;
    bool fits;
  } cases[] = {
      {std::string(524'287, 'a'), true},         // (524,287 + 1) * 2 = 1 MiB
      {std::string(524'288, 'a'), false},
      {std::string(524'286, 'a') + "\xf0\x9f\x98\x80", false},  // a pair: two units
      {std::string(524'286, 'a') + "\xc3\xa9", true},  // two bytes, one unit
  };
  for (const auto& c : cases) EXPECT_EQ(platform::clipboard_text_fits(c.text), c.fits) << c.text.size();
}

}  // namespace
}  // namespace quillory::desktop
