/*
 * Checks the origin helpers and the answer envelope by comparing whole strings, so a change of a
 * single character in a policy, an address or an envelope shows up. The helpers are called
 * directly, with no web view or files involved.
 */
#include "desktop/platform/gtk/scheme_origins.h"

#include <gtest/gtest.h>

#include "desktop/platform/gtk/answer_envelope.h"

namespace quillory::platform::gtk {
namespace {

constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data: "
    "http://theme.localhost; img-src 'self' data: blob: http://attachment.localhost http://theme.localhost; "
    "connect-src 'self' ipc: http://ipc.localhost http://theme.localhost; object-src 'none'; frame-src 'none'";

TEST(SchemeOrigins, PolicyNamesTheSchemeOrigins) {
  const std::string rewritten = csp_with_scheme_origins(kPolicy);
  EXPECT_EQ(rewritten,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data: "
            "theme://localhost; img-src 'self' data: blob: attachment://localhost theme://localhost; "
            "connect-src 'self' ipc: ipc://localhost theme://localhost; object-src 'none'; frame-src 'none'");
  EXPECT_EQ(csp_with_scheme_origins(rewritten), rewritten);
  // Only whole http-form origins change.
  EXPECT_EQ(csp_with_scheme_origins("img-src http://theme.localhost.evil.com https://theme.localhost http://.localhost"),
            "img-src http://theme.localhost.evil.com https://theme.localhost http://.localhost");
}

TEST(SchemeOrigins, PageUrlsStayInThePageOrigin) {
  EXPECT_EQ(page_url("index.html?w=pop"), "quillory://localhost/index.html?w=pop");
  // A leading slash is dropped before the join, so the address does not end up with two.
  EXPECT_EQ(page_url("/index.html"), "quillory://localhost/index.html");
  EXPECT_TRUE(is_page_url("quillory://localhost/assets/x.js"));
  // The first entry shares the origin's text but goes on with a dot instead of a slash; the third
  // contains the origin, though not at its start.
  for (const char* away : {"quillory://localhost.evil.com/", "quillory://evil/", "https://quillory://localhost/",
                           "about:blank", "file:///etc/passwd", "theme://localhost/x/preview.png"}) {
    EXPECT_FALSE(is_page_url(away)) << away;
  }
}

TEST(SchemeOrigins, ScriptHashIsTheBase64Digest) {
  // printf 'alert(1)' | openssl dgst -sha256 -binary | base64
  EXPECT_EQ(csp_script_hash("alert(1)"), "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='");
}

TEST(AnswerEnvelope, EachKindHasItsForm) {
  // A value is already JSON text and goes in as it stands, so "0.1.0" keeps its single pair of
  // quotes; a rejection is plain text, which the envelope quotes and escapes.
  EXPECT_EQ(answer_envelope(Answer::of_value("\"0.1.0\"")), R"({"ok":true,"value":"0.1.0"})");
  EXPECT_EQ(answer_envelope(Answer::of_error(R"({"code":"no_store","message":"m","path":null})")),
            R"({"ok":false,"error":{"code":"no_store","message":"m","path":null}})");
  EXPECT_EQ(answer_envelope(Answer::of_rejection("Command \"x\" not allowed by ACL")),
            R"({"ok":false,"error":"Command \"x\" not allowed by ACL"})");
  // A secret value has the same form, also as the bytes handed to GLib.
  const Answer secret = Answer::of_secret_value(R"("sealed\ntext")");
  EXPECT_EQ(answer_envelope(secret), R"({"ok":true,"value":"sealed\ntext"})");
  GBytes* bytes = answer_envelope_bytes(secret);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // The length comes from GLib, so a stray terminating zero counted in the bytes would fail here.
  EXPECT_EQ(std::string_view(data, size), answer_envelope(secret));
  g_bytes_unref(bytes);
}

}  // namespace
}  // namespace quillory::platform::gtk
