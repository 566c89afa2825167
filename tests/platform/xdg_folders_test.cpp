/*
 * Checks how the configuration folder, the logs directory and the local data folder are derived
 * from HOME and the three XDG base-directory variables. Each case sets or unsets the four
 * variables and then compares all three results. A failed folder lookup is turned into "ERR" plus
 * its error text, so failing and succeeding cases are compared the same way.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/folders.h"
#include "support/test_support.h"

using namespace kestrova;
using kestrova::testing::TempHome;

namespace {

// An empty optional unsets the variable, while an empty string sets it to empty; the cases need
// both.
void set(const char* name, std::optional<std::string> value) {
  if (value) setenv(name, value->c_str(), 1);
  else unsetenv(name);
}

// Renders a failed Result as "ERR " plus its error, so it can be compared with an expected text.
std::string text(const Result<std::string>& r) { return r ? *r : "ERR " + r.error(); }

}  // namespace

TEST(UserFolders, ComeFromXdgVariablesElseFromHome) {
  TempHome guard;  // restores the variables afterwards
  struct Case {
    std::optional<std::string> home, config, data, cache;
    std::string configuration, logs, local;
  };
  // A trailing slash on HOME does not appear in the results. Empty or relative values count as
  // unset. With no usable HOME and no XDG variable, the configuration and local folders fail with
  // "unknown path", while the logs directory does not fail and falls back to a "~"-based path.
  const Case cases[] = {
      {"/home/u", std::nullopt, std::nullopt, std::nullopt, "/home/u/.config/com.varnholt.kestrova",
       "/home/u/.local/share/com.varnholt.kestrova/logs", "/home/u/.cache"},
      {"/home/u/", std::nullopt, std::nullopt, std::nullopt, "/home/u/.config/com.varnholt.kestrova",
       "/home/u/.local/share/com.varnholt.kestrova/logs", "/home/u/.cache"},
      {"/home/u", "/cfg", "/data", "/cache", "/cfg/com.varnholt.kestrova", "/data/com.varnholt.kestrova/logs",
       "/cache"},
      // Without HOME the XDG variables still give their folders.
      {std::nullopt, "/cfg", "/data", "/cache", "/cfg/com.varnholt.kestrova", "/data/com.varnholt.kestrova/logs",
       "/cache"},
      // Empty and relative values give no folder.
      {"/home/u", "", "rel/data", "", "/home/u/.config/com.varnholt.kestrova",
       "/home/u/.local/share/com.varnholt.kestrova/logs", "/home/u/.cache"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "ERR unknown path", "~/.kestrova/logs",
       "ERR unknown path"},
      {"", "", "", "", "ERR unknown path", "~/.kestrova/logs", "ERR unknown path"},
      {"relative/home", std::nullopt, std::nullopt, std::nullopt, "ERR unknown path", "~/.kestrova/logs",
       "ERR unknown path"},
  };
  for (const auto& c : cases) {
    set("HOME", c.home);
    set("XDG_CONFIG_HOME", c.config);
    set("XDG_DATA_HOME", c.data);
    set("XDG_CACHE_HOME", c.cache);
    // Failures are tagged with the HOME value, the field that tells most cases apart.
    const std::string where = "HOME=" + c.home.value_or("(unset)");
    EXPECT_EQ(text(configuration_folder()), c.configuration) << where;
    EXPECT_EQ(logs_directory(), c.logs) << where;
    EXPECT_EQ(text(local_data_folder()), c.local) << where;
  }
}
