/*
 * Tests the redaction helpers: redact_plex_tokens masks the value after a token name in queries,
 * percent-encoded URLs, headers and quoted or JSON-like text. redact_secret_values masks given raw
 * secrets and their percent-encoded forms, but only from eight characters up, and leaves an
 * existing "<redacted>" marker whole. redact_secrets applies both, together with secrets kept by
 * remember_secret, whose shared list persists across calls and is read back by held_secrets.
 * is_secret_name sorts field names.
 */
#include "core/secret_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace kestrova;

TEST(SecretText, EveryNamedTokenValueGoesWhateverTheForm) {
  // Each case covers a separator such as "=", ":", "=>", "%3D" or "%3A", with or without quotes.
  // Only the value is replaced: a closing quote or "%26w=1" stays.
  const std::pair<const char*, const char*> cases[] = {
      {"GET /library/sections?X-Plex-Token=abc HTTP/1.1", "GET /library/sections?X-Plex-Token=<redacted> HTTP/1.1"},
      {"u?url=%2Fx%3FX-Plex-Token%3Dabc%26w=1", "u?url=%2Fx%3FX-Plex-Token%3D<redacted>%26w=1"},
      {"X-Plex-Token: abc\r\nAccept: */*", "X-Plex-Token: <redacted>\r\nAccept: */*"},
      {"x-plex-token:abc", "x-plex-token:<redacted>"},
      {"{'X-Plex-Token': 'abc', 'Host': 'h'}", "{'X-Plex-Token': '<redacted>', 'Host': 'h'}"},
      {R"({"X-Plex-Token":"abc","b":1})", R"({"X-Plex-Token":"<redacted>","b":1})"},
      {R"({\"X-Plex-Token\": \"abc\"})", R"({\"X-Plex-Token\": \"<redacted>\"})"},
      {R"(x-plex-token="abc" accept="*/*")", R"(x-plex-token="<redacted>" accept="*/*")"},
      {"X-Plex-Token => abc", "X-Plex-Token => <redacted>"},
      {"a%3Fx-plex-token%3A%22abc%22", "a%3Fx-plex-token%3A%22<redacted>%22"},
      {"a X-Plex-Token=t1 b X-Plex-Token=t2", "a X-Plex-Token=<redacted> b X-Plex-Token=<redacted>"},
      // Already redacted, empty, or only named: nothing changes.
      {"X-Plex-Token=<redacted>&y=1", "X-Plex-Token=<redacted>&y=1"},
      {"X-Plex-Token: <redacted>", "X-Plex-Token: <redacted>"},
      {"X-Plex-Token=&y=1", "X-Plex-Token=&y=1"},
      {"header X-Plex-Token holds a control character", "header X-Plex-Token holds a control character"},
      {"X-Plex-Token", "X-Plex-Token"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(redact_plex_tokens(in), out) << in;
}

TEST(SecretText, RawValuesOnlyFromEightCharactersAndNeverInsideAMarker) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"the token t is here", {"t"}},
      {"abcdefg and abcdefg", {"abcdefg"}},
  };
  // "t" and the seven-letter "abcdefg" are both present, yet shorter than eight characters, so the
  // text must come back unchanged.
  for (const auto& [text, secrets] : cases) EXPECT_EQ(redact_secret_values(text, secrets), text) << text;

  EXPECT_EQ(redact_secret_values("abcdefgh, abcdefgh", {"abcdefgh"}), "<redacted>, <redacted>");
  // The encoded form is matched too, with "/" as %2F, "+" as %2B and "=" as %3D.
  EXPECT_EQ(redact_secret_values("a/b+c=d/e in a%2Fb%2Bc%3Dd%2Fe", {"a/b+c=d/e"}), "<redacted> in <redacted>");
  // A secret that is, or runs into, a marker's own letters leaves the marker whole.
  EXPECT_EQ(redact_secret_values("<redacted> and redacted", {"redacted"}), "<redacted> and <redacted>");
  // This secret ends inside the marker's letters, so no match is taken across the marker.
  EXPECT_EQ(redact_secret_values("x<redacted>", {"x<redact"}), "x<redacted>");
  // The copy inside "<image-redacted>" stays; the standalone one is masked.
  EXPECT_EQ(redact_secret_values("<image-redacted> redacted>", {"redacted>"}), "<image-redacted> <redacted>");
}

TEST(SecretText, TheOneRedactionTakesHeldSecretsAndLeavesOtherTextAlone) {
  const std::string held = "held-secret-0123456789";
  remember_secret(held);
  remember_secret("");
  // One call masks both the remembered secret and the named token value; the given secret is
  // absent here and changes nothing.
  EXPECT_EQ(redact_secrets("echo " + held + " and X-Plex-Token: q", {"given-secret-98765"}),
            "echo <redacted> and X-Plex-Token: <redacted>");
  EXPECT_EQ(redact_secrets("passed given-secret-98765", {"given-secret-98765"}), "passed <redacted>");

  // Texts without a secret come out byte for byte.
  for (const char* text : {"", "could not connect to http://127.0.0.1:9/: Connection refused", "<redacted>",
                           "tttt t \xFF\xFE invalid UTF-8", "HTTP 500 Internal Server Error: <html>t</html>"}) {
    // Both secrets are under eight characters, so even text full of "t" and invalid UTF-8 must
    // pass untouched.
    EXPECT_EQ(redact_secrets(text, {"t", "ab"}), text) << text;
  }

  // The newest secrets are kept, each once.
  for (int i = 0; i < 40; ++i) remember_secret("later-secret-" + std::to_string(i));
  const auto secrets = held_secrets();
  // Forty more were added after the held one, yet only 32 remain: the oldest are dropped and the
  // newest sits last.
  EXPECT_EQ(secrets.size(), 32u);
  EXPECT_EQ(secrets.back(), "later-secret-39");
  // Zero copies shows the first held secret was pushed out.
  EXPECT_EQ(std::count(secrets.begin(), secrets.end(), held), 0);
}

TEST(SecretText, SecretNames) {
  for (const char* name : {"token", "plexToken", "serverToken", "X-Plex-Token", "auth_token", "AccessToken",
                           "authorization", "Authorization", "password", "Password", "client_secret", "SECRETS"}) {
    // Case varies and the name may sit inside a longer word, as in "plexToken" or "SECRETS".
    EXPECT_TRUE(is_secret_name(name)) << name;
  }
  // Near misses such as "author", "pass" and "tok" must not count.
  for (const char* name : {"", "title", "thumb", "author", "pass", "headerLine", "tok"}) {
    EXPECT_FALSE(is_secret_name(name)) << name;
  }
}
