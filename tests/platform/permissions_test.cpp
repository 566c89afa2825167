// What the shell admits: the page's operations and addresses, without a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/context.h"
#include "platform/permissions.h"

using namespace kestrova;

// The rules checked are those of the app's generated context, the same capability the shell
// applies to the page.
TEST(ShellPermissions, AdmitsOnlyThePagesOperationsAndAddresses) {
  const auto capability = app::generated_context().capability;
  struct Case {
    const char* name;
    nlohmann::json args;
    bool admitted;
  };
  // Each case pairs an operation name and its arguments with whether window "main" may run it.
  // open_url admits https, http, mailto and tel addresses. It refuses a file or javascript
  // address, an upper-case "HTTPS" scheme, a non-string url and a missing url, so the url text is
  // matched with letter case counting. Operations outside the page's set, including the bare
  // prefix "shell:", are refused whatever their arguments.
  const std::vector<Case> cases = {
      {"shell:event.listen", {{"event", "scan_progress"}}, true},
      {"shell:event.unlisten", {{"event", "scan_progress"}, {"id", 1}}, true},
      {"shell:dialog.open", {{"directory", true}}, true},
      {"shell:dialog.save", nlohmann::json::object(), true},
      {"shell:dialog.message", {{"message", "hi"}}, true},
      {"shell:dialog.confirm", {{"message", "sure?"}}, true},
      {"shell:opener.reveal_item", {{"path", "/tmp"}}, true},
      {"shell:window.set_title", {{"title", "Kestrova — Home"}}, true},
      {"shell:opener.open_url", {{"url", "https://app.plex.tv/auth#?code=1"}}, true},
      {"shell:opener.open_url", {{"url", "http://127.0.0.1:32400/"}}, true},
      {"shell:opener.open_url", {{"url", "mailto:someone@example.org"}}, true},
      {"shell:opener.open_url", {{"url", "tel:+4930123"}}, true},
      {"shell:opener.open_url", {{"url", "file:///etc/passwd"}}, false},
      {"shell:opener.open_url", {{"url", "javascript:alert(1)"}}, false},
      {"shell:opener.open_url", {{"url", "HTTPS://example.org"}}, false},
      {"shell:opener.open_url", {{"url", 5}}, false},
      {"shell:opener.open_url", nlohmann::json::object(), false},
      {"shell:opener.open_path", {{"path", "/tmp/a.mkv"}}, false},
      {"shell:window.set_size", {{"width", 10}}, false},
      {"shell:window.create", nlohmann::json::object(), false},
      {"shell:webview.devtools", nlohmann::json::object(), false},
      {"shell:", nlohmann::json::object(), false},
  };
  for (const auto& c : cases) {
    // An admitted call gives no value; a refused one gives the refusal text.
    auto refusal = platform::check_shell_operation(capability, "main", c.name, c.args);
    if (c.admitted) {
      EXPECT_FALSE(refusal.has_value()) << c.name << " " << c.args.dump();
    } else {
      ASSERT_TRUE(refusal.has_value()) << c.name << " " << c.args.dump();
      // Every refusal has the same text, naming only the command and never the reason.
      EXPECT_EQ(*refusal, std::string("Command ") + c.name + " not allowed by ACL");
    }
  }
  // Another window gets nothing, not even what "main" may do.
  EXPECT_TRUE(platform::check_shell_operation(capability, "second", "shell:window.set_title", {{"title", "x"}}));
}

TEST(ShellPermissions, PatternsMatchWholeTexts) {
  EXPECT_TRUE(platform::matches_pattern("https://*", "https://"));
  EXPECT_TRUE(platform::matches_pattern("a*b*c", "a-b-b-c"));
  // The last literal "c" must end the text, so the trailing "-" makes this fail even though
  // "a-b-b-c" matched just above.
  EXPECT_FALSE(platform::matches_pattern("a*b*c", "a-b-b-c-"));
  EXPECT_FALSE(platform::matches_pattern("https://*", " https://x"));
  EXPECT_TRUE(platform::matches_pattern("*", ""));
  EXPECT_FALSE(platform::matches_pattern("main", "main2"));
}
