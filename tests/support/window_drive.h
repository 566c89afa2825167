#pragma once
// What the programs that drive the application's real window share beyond the checks: the
// helpers every driving script starts with, a first start that stores the page's own settings,
// and a screenshot of the screen. Only programs linked with the application include this.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/run.h"
#include "platform/window.h"
#include "support/test_support.h"
#include "support/window_checks.h"

namespace kestrova::testing {

// The recorded server's identity, and the root folder its movie library is made to name (the
// files of the recorded movie answer lie under it).
constexpr const char* kServerMachine = "0123456789abcdef0123456789abcdef";
constexpr const char* kMoviesRoot = "/data/Movies";

// What discovery finds in a driven window: the loopback server at `address` alone, as `name`.
inline nlohmann::json loopback_server_found(const std::string& name, const std::string& address) {
  return nlohmann::json::array(
      {{{"name", name}, {"address", address}, {"machineIdentifier", kServerMachine}, {"owned", true}}});
}

// What every driving script may use: waiting for the page, finding buttons by their text.
constexpr const char* kPrelude = R"JS(
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const buttons = () => [...document.querySelectorAll("button")];
  const button = (text) => buttons().find((b) => b.textContent.trim() === text && !b.disabled);
  async function until(find, what, ms = 30000) {
    const end = Date.now() + ms;
    for (;;) {
      const found = find();
      if (found) return found;
      if (Date.now() > end) {
        throw new Error("timed out waiting for " + what + "; the page shows: " + document.body.innerText.slice(0, 800));
      }
      await sleep(50);
    }
  }
  const gridRows = () => [...document.querySelectorAll("[data-testid=preview-row]")].map((row) => ({
    id: row.dataset.id,
    status: row.dataset.status,
    current: row.querySelector("[data-testid=current-path]").textContent,
    proposed: row.querySelector("[data-testid=preview-proposed]").title,
    subtitles: row.querySelectorAll("[data-testid=preview-subtitle]").length,
    parts: row.querySelector("[data-testid=preview-parts]")?.textContent ?? "",
  }));
)JS";

// A first start of the window that stores `settings` as the page's own (local storage), as a
// returning user's are; then the window closes. 0 when stored.
inline int seed_page_settings(const nlohmann::json& settings) {
  int exit_code = 1;
  auto builder = kestrova::app::make_shell_builder();
  builder.on_page_loaded([&](kestrova::platform::ShellControl& shell) {
    const nlohmann::json text = settings.dump();
    shell.run_script("localStorage.setItem(\"kestrova.settings.v1\", " + text.dump() + ");\nreturn true;",
                     [&](auto result) {
                       exit_code = parsed(result) == true ? 0 : 1;
                       shell.quit(exit_code);
                     });
  });
  auto result = kestrova::platform::run_shell(std::move(builder), kestrova::app::build_context_or_exit());
  return result && *result == 0 ? exit_code : 1;
}

// The recorded section list, each library named by its key in `roots` given that one root folder.
inline nlohmann::json recorded_sections(const std::map<std::string, std::string>& roots) {
  nlohmann::json sections = nlohmann::json::parse(plex_fixture("library_sections/watchstate__sections.json"));
  for (auto& directory : sections["MediaContainer"]["Directory"]) {
    const auto root = roots.find(directory["key"].get<std::string>());
    if (root != roots.end()) directory["Location"] = nlohmann::json::array({{{"id", std::stoi(root->first)}, {"path", root->second}}});
  }
  return sections;
}

// The commands of a driven window: discovery finds the servers given (the loopback one) and
// nothing else, so no search leaves the program; the credential store fails at once, the token
// being kept in the settings file (a call to it would wait on the keyring's prompt); everything
// else is the application's own.
inline kestrova::platform::CommandHandler loopback_commands(nlohmann::json servers) {
  return [servers = std::move(servers)](std::string name, nlohmann::json args, kestrova::platform::AnswerFn answer,
                                        kestrova::AppHandle app) {
    if (name == "plex_discover") {
      answer(kestrova::CommandAnswer{true, servers.dump()});
      return true;
    }
    if (name == "plex_scan_subnet") {
      answer(kestrova::CommandAnswer{true, "[]"});
      return true;
    }
    if (name.starts_with("secure_")) {
      answer(kestrova::CommandAnswer{false, "\"the token is kept in the settings file here\""});
      return true;
    }
    return kestrova::app::handle_command(std::move(name), std::move(args), std::move(answer), std::move(app));
  };
}

// A screenshot of the whole screen into `folder` (nothing without one).
inline void take_screenshot(const std::string& folder, const std::string& name) {
  if (folder.empty()) return;
  std::filesystem::create_directories(folder);
  const std::string path = (std::filesystem::path(folder) / name).string();
  const std::string command = "import -window root '" + path + "' 2>/dev/null";
  if (std::system(command.c_str()) == 0) std::printf("screenshot: %s\n", path.c_str());
}

}  // namespace kestrova::testing
