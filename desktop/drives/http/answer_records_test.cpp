/*
 * Feeds literal JSON to the decoders of drive, token and saved-account answers, and compares the
 * records that come out. The first tests fix how absent, null and empty members differ, which is
 * not the same for each record. The saved account is also written out and read back, so its writer
 * and reader must agree. A further test watches freed memory for pieces of a token, and the last
 * one runs a table of bodies that must fail, followed by the nearest cases that must pass. The
 * tests share no state and need no order.
 */
#include "desktop/drives/http/answer_records.h"

#include <gtest/gtest.h>

#include <string>

#include "core/crypto/freed_memory_test_support.h"

namespace quillory::desktop {
namespace {

// A member that is absent keeps the record's default, and an unknown key is stepped over together
// with its nested value. The size stays text here, so "1234" is compared as a string.
TEST(AnswerRecords, GoogleItemsReadWithTheirDefaults) {
  auto item = google_item_from_json(R"({"id":"a","md5Checksum":"m","size":"1234","unknown":[1,{"x":null}]})");
  ASSERT_TRUE(item) << item.error().to_string();
  EXPECT_EQ(item->id, "a");
  EXPECT_EQ(item->md5_checksum, "m");
  EXPECT_EQ(item->size, "1234");
  EXPECT_FALSE(item->trashed);
  EXPECT_TRUE(item->parents.empty());
  EXPECT_EQ(item->created_time, "");

  // A null size reads like an absent one, whereas a null trashed makes the whole item fail (see
  // the table in the last test).
  auto folder = google_item_from_json(R"({"id":"f","mimeType":"application/vnd.google-apps.folder","size":null})");
  ASSERT_TRUE(folder);
  EXPECT_FALSE(folder->size.has_value());
  EXPECT_TRUE(folder->is_folder());
  EXPECT_EQ(folder->md5_checksum, "");
}

TEST(AnswerRecords, PagesKeepTheirTokensAndRequiredLists) {
  // The file list may be absent from a Google page and then reads as empty; a null list fails. The
  // empty token is kept as a present, empty text: an optional without a value would not compare
  // equal to "".
  auto page = google_page_from_json(R"({"nextPageToken":""})");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->files.empty());
  EXPECT_EQ(page->next_page_token, "");
  auto last = google_page_from_json(R"({"files":[{"id":"a","parents":["p"]}]})");
  ASSERT_TRUE(last);
  EXPECT_FALSE(last->next_page_token);
  EXPECT_EQ(last->files.at(0).parents.at(0), "p");

  // An empty list passes, but unlike a Google page a OneDrive page without its list does not
  // decode.
  auto empty = onedrive_page_from_json(R"({"value":[]})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->value.empty());
  auto next = onedrive_page_from_json(R"({"value":[{"id":"i","file":{},"size":5}],"@odata.nextLink":"https://x"})");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->next_link, "https://x");
  EXPECT_TRUE(next->value.at(0).file);
}

// Only the presence of a facet is recorded, not what it contains: an empty object gives true,
// while null counts as absent.
TEST(AnswerRecords, OneDriveFacetsArePresenceOnly) {
  struct Case {
    const char* body;
    bool file, folder;
  };
  const Case cases[] = {
      {R"({"file":{}})", true, false},
      {R"({"folder":{"childCount":3}})", false, true},
      {R"({"file":null})", false, false},
      {R"({"id":"x"})", false, false},
  };
  for (const auto& c : cases) {
    auto item = onedrive_item_from_json(c.body);
    ASSERT_TRUE(item) << c.body;
    EXPECT_EQ(item->file, c.file) << c.body;
    EXPECT_EQ(item->folder, c.folder) << c.body;
    EXPECT_EQ(item->size, 0U);
  }
}

TEST(AnswerRecords, TokensAndSavedAccountsKeepTheirSecretsApart) {
  auto tokens = oauth_tokens_from_json(R"({"access_token":"at","token_type":"Bearer"})");
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens->access_token.view(), "at");
  EXPECT_EQ(tokens->expires_in, 0U);
  EXPECT_FALSE(tokens->refresh_token);
  // A null refresh token must read as none, not as an empty secret, so that a caller can tell that
  // no new one was issued.
  auto null_refresh = oauth_tokens_from_json(R"({"access_token":"at","expires_in":3599,"refresh_token":null})");
  ASSERT_TRUE(null_refresh);
  EXPECT_EQ(null_refresh->expires_in, 3599U);
  EXPECT_FALSE(null_refresh->refresh_token);
  auto rotated = oauth_tokens_from_json(R"({"access_token":"at","refresh_token":"rt"})");
  ASSERT_TRUE(rotated && rotated->refresh_token);
  EXPECT_EQ(rotated->refresh_token->view(), "rt");

  auto refusal = oauth_refusal_from_json(R"({"error":"invalid_grant","error_description":"expired"})");
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->error, "invalid_grant");

  // The quote inside the token tests the escaping both ways: the three characters r"t are written
  // as four, r\"t, and must come back as three.
  SavedAccount saved{.account = "me@example.com", .refresh = SecretText("r\"t")};
  const SecretText text = account_saved_to_json(saved);
  EXPECT_EQ(text.view(), R"({"account":"me@example.com","refresh":"r\"t"})");
  auto back = account_saved_from_json(text.view());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->account, "me@example.com");
  EXPECT_EQ(back->refresh.view(), "r\"t");
}

// A saved account whose name is not plain ASCII, or a token the answer
// escapes, leaves no copy of the token in memory released unwiped.
TEST(AnswerRecords, TokensLeaveNoCopyInFreedMemory) {
  if (!test::FreedMemoryWatch::available()) GTEST_SKIP() << "needs AddressSanitizer's free hook";
  {
    // The watch starts before decoding, and the inner block ends before it is stopped, so the
    // release of the record's own buffers is watched as well. The token begins with one marker and
    // ends with the other, so a leftover holding only one end of it still contains a marker.
    test::FreedMemoryWatch watch({"Zq7", "wX9"});
    {
      auto saved = account_saved_from_json(
          "{\"account\":\"J\xC3\xB6rg@example.com\",\"refresh\":\"Zq7-a-refresh-token-long-enough-for-the-heap-wX9\"}");
      ASSERT_TRUE(saved);
      EXPECT_EQ(saved->refresh.view(), "Zq7-a-refresh-token-long-enough-for-the-heap-wX9");
    }
    EXPECT_EQ(watch.stop(), 0u);
  }
  {
    test::FreedMemoryWatch watch({"Zq7", "wX9"});
    {
      // In a raw string the backslashes reach the decoder, which must turn each \/ into a plain
      // slash. The fraction under an unknown key stands between the two secrets, so a number is
      // read while the first is already held.
      auto tokens = oauth_tokens_from_json(
          R"({"access_token":"Zq7\/access\/token-long-enough-for-the-heap-wX9","expires_in":3599,)"
          R"("ratio":0.5,"refresh_token":"Zq7.refresh.token.among.floats.and.escapes.wX9"})");
      ASSERT_TRUE(tokens && tokens->refresh_token);
      EXPECT_EQ(tokens->access_token.view(), "Zq7/access/token-long-enough-for-the-heap-wX9");
      EXPECT_EQ(tokens->refresh_token->view(), "Zq7.refresh.token.among.floats.and.escapes.wX9");
    }
    EXPECT_EQ(watch.stop(), 0u);
  }
}

// Every body here must fail to decode as the record named.
TEST(AnswerRecords, HostileAndMalformedBodiesDoNotDecode) {
  struct Case {
    const char* what;
    std::string body;
    bool (*decodes)(std::string_view);
  };
  // These lambdas capture nothing, which lets them convert to the plain function pointer in Case
  // and gives decoders of different result types one signature.
  auto google = [](std::string_view b) { return google_item_from_json(b).has_value(); };
  auto google_page = [](std::string_view b) { return google_page_from_json(b).has_value(); };
  auto onedrive = [](std::string_view b) { return onedrive_item_from_json(b).has_value(); };
  auto onedrive_page = [](std::string_view b) { return onedrive_page_from_json(b).has_value(); };
  auto tokens = [](std::string_view b) { return oauth_tokens_from_json(b).has_value(); };
  auto saved = [](std::string_view b) { return account_saved_from_json(b).has_value(); };
  auto session = [](std::string_view b) { return onedrive_session_from_json(b).has_value(); };
  const Case cases[] = {
      {"size as a bare number", R"({"size":1234})", google},
      {"files null", R"({"files":null})", google_page},
      {"value missing", R"({})", onedrive_page},
      {"size as text", R"({"size":"12"})", onedrive},
      {"size with a fraction", R"({"size":1.5})", onedrive},
      {"size with an exponent", R"({"size":1e3})", onedrive},
      {"negative size", R"({"size":-1})", onedrive},
      {"size null", R"({"size":null})", onedrive},
      {"size too large", R"({"size":18446744073709551616})", onedrive},
      {"no access token", R"({"expires_in":5})", tokens},
      {"no refresh", R"({"account":"a"})", saved},
      {"no uploadUrl", R"({"uploadURL":"x"})", session},
      {"a known key twice", R"({"id":"a","id":"a"})", google},
      {"trailing value", R"({"id":"a"} {})", google},
      {"trailing byte", R"({"id":"a"}x)", google},
      {"empty body", "", google},
      {"white space only", " \n\t", google},
      {"null", "null", google},
      {"an array of members", R"(["a"])", google},
      {"trashed null", R"({"trashed":null})", google},
  };
  // The label is printed on failure, since the loop alone would not tell which body decoded.
  for (const auto& c : cases) EXPECT_FALSE(c.decodes(c.body)) << c.what;

  // What is allowed beside them.
  EXPECT_TRUE(google_item_from_json("{\"x\":1,\"x\":2,\"ID\":3}\r\n\t ").has_value());
  // Keys match by exact case, so "ID" is an unknown key and the id stays empty.
  EXPECT_EQ(google_item_from_json(R"({"ID":"a"})")->id, "");
  // This is 2^64 - 1, the largest size that fits; the table's 18446744073709551616 is one more and
  // must fail.
  EXPECT_EQ(onedrive_item_from_json(R"({"size":18446744073709551615})")->size, 18446744073709551615ULL);
  // The nesting limit lies between these two lines: 127 open arrays pass and 128 fail.
  EXPECT_TRUE(json_value_from_slice(std::string(127, '[') + std::string(127, ']')).has_value());
  EXPECT_FALSE(json_value_from_slice(std::string(128, '[') + std::string(128, ']')).has_value());
}

}  // namespace
}  // namespace quillory::desktop
