// The name a save dialog answers: the one the user typed, with the extension of the filter it
// was typed under added where the name lacks it, the way the page itself tests for it.
#include <gtest/gtest.h>

#include "platform/dialogs.h"

using kestrova::platform::with_filter_extension;

TEST(SaveDialogName, TheFiltersExtensionIsAddedOnlyWhereTheNameLacksIt) {
  const std::vector<std::string> zip = {"zip"};
  const std::vector<std::string> json_or_txt = {"json", "txt"};
  struct Case {
    const char* typed;
    const std::vector<std::string>& extensions;
    const char* answered;
  };
  const std::vector<std::string> none;
  const std::vector<std::string> any = {"*"};
  const Case cases[] = {
      {"/home/u/mybundle", zip, "/home/u/mybundle.zip"},
      {"/home/u/mybundle.zip", zip, "/home/u/mybundle.zip"},
      // Letter case counts, as in the page's own test of the name: the page then writes the
      // path answered, unchanged.
      {"/home/u/mybundle.ZIP", zip, "/home/u/mybundle.ZIP.zip"},
      {"/home/u/mybundle.", zip, "/home/u/mybundle..zip"},
      {"/home/u/my.bundle", zip, "/home/u/my.bundle.zip"},
      {"/home/u/mybundlezip", zip, "/home/u/mybundlezip.zip"},
      {"/home/u/.zip", zip, "/home/u/.zip"},
      // Only the name counts: a folder that looks like the extension does not.
      {"/home/u/x.zip/mybundle", zip, "/home/u/x.zip/mybundle.zip"},
      {"/home/u/settings.txt", json_or_txt, "/home/u/settings.txt"},
      {"/home/u/settings", json_or_txt, "/home/u/settings.json"},
      {"/home/u/settings", none, "/home/u/settings"},
      {"/home/u/settings", any, "/home/u/settings"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_filter_extension(c.typed, c.extensions), c.answered) << c.typed;
}
