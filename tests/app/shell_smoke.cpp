// The window smoke test: the real shell, the real embedded page and the real dispatcher, driven
// from inside the page. Needs a display (scripts/test runs it under xvfb-run and a private
// session bus). Prints one line per check and a closing "N passed, M failed" line.
//
// The program starts itself twice with fresh HOME and XDG folders: run 1 (--checks) checks the
// bridge, events, refusals, the window and the page's safety rules, writes local storage and
// closes the window; run 2 (--read-storage) checks that local storage survived.
#include <dirent.h>
#include <gtk/gtk.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/run.h"
#include "support/run_self.h"
#include "support/window_checks.h"
#include "platform/window.h"

namespace {

using kestrova::platform::ShellControl;
using kestrova::testing::check;
using kestrova::testing::failed;
using kestrova::testing::parsed;
using kestrova::testing::passed;
using kestrova::testing::Steps;
using nlohmann::json;

double now_epoch_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

// Resident memory of this process and every process below it (the web view's helpers).
long resident_kib_of_tree(pid_t root) {
  std::map<pid_t, pid_t> parent;
  std::map<pid_t, long> rss;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      pid_t pid = std::atoi(entry->d_name);
      if (pid <= 0) continue;
      std::ifstream status("/proc/" + std::string(entry->d_name) + "/status");
      std::string line;
      while (std::getline(status, line)) {
        if (line.starts_with("PPid:")) parent[pid] = std::atoi(line.c_str() + 5);
        if (line.starts_with("VmRSS:")) rss[pid] = std::atol(line.c_str() + 6);
      }
    }
    closedir(proc);
  }
  long total = 0;
  for (const auto& [pid, kib] : rss) {
    for (pid_t p = pid; p > 1; p = parent.count(p) ? parent[p] : 0) {
      if (p == root) {
        total += kib;
        break;
      }
    }
  }
  return total;
}

// A page script that calls through the shell's channel and reports {ok, value} or {ok:false, error}.
std::string call_script(const std::string& name, const json& args) {
  return "return await window.__kestrova_ipc.call(" + json(name).dump() + ", " + args.dump() +
         ").then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));";
}

constexpr const char* kSleep = "await new Promise((resolve) => setTimeout(resolve, 400));";

// Calls `act` with the first visible top-level window that `is` picks, as soon as one shows
// (tried every 50 ms, for up to 10 s); `act` hears nullptr when none did.
void when_shown(std::function<bool(GtkWidget*)> is, std::function<void(GtkWidget*)> act) {
  struct Wait {
    std::function<bool(GtkWidget*)> is;
    std::function<void(GtkWidget*)> act;
    int tries = 0;
  };
  g_timeout_add(50, [](gpointer data) -> gboolean {
    auto* wait = static_cast<Wait*>(data);
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* it = windows; it != nullptr; it = it->next) {
      auto* widget = GTK_WIDGET(it->data);
      if (gtk_widget_get_visible(widget) && wait->is(widget)) found = widget;
    }
    g_list_free(windows);
    if (found == nullptr && ++wait->tries < 200) return G_SOURCE_CONTINUE;
    wait->act(found);
    delete wait;
    return G_SOURCE_REMOVE;
  }, new Wait{std::move(is), std::move(act)});
}

// Presses Save in the save dialog as soon as it shows, the way a user accepts the name the page
// proposed, or, given a folder and a name, after typing them; `done` hears whether a dialog was there.
// `typed_then` runs once the name is typed, just before Save is pressed.
void accept_save_dialog(std::function<void(bool)> done, std::filesystem::path folder = {}, std::string typed = {},
                        std::function<void()> typed_then = {}) {
  when_shown([](GtkWidget* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); },
             [done = std::move(done), folder, typed, typed_then](GtkWidget* chooser) {
               if (chooser != nullptr && !typed.empty()) {
                 gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
                 gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), typed.c_str());
               }
               if (typed_then) typed_then();
               if (chooser != nullptr) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
               done(chooser != nullptr);
             });
}

// A screenshot of the screen into $KESTROVA_SMOKE_SCREENSHOTS, when set.
void take_screenshot(const std::string& name) {
  const char* folder = std::getenv("KESTROVA_SMOKE_SCREENSHOTS");
  if (folder == nullptr) return;
  std::filesystem::create_directories(folder);
  const std::string shot = (std::filesystem::path(folder) / name).string();
  if (std::system(("import -window root '" + shot + "' 2>/dev/null").c_str()) == 0) std::printf("screenshot: %s\n", shot.c_str());
}

// Answers the next message or question box with `response`; `done` hears its text ("" when none
// showed). With screenshots asked for, the box is first left up long enough to be drawn.
void answer_message_box(gint response, std::function<void(std::string)> done) {
  when_shown([](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w); },
             [response, done = std::move(done)](GtkWidget* box) {
               if (box == nullptr) return done("");
               gchar* primary = nullptr;
               g_object_get(box, "text", &primary, nullptr);
               std::string text = primary ? primary : "";
               g_free(primary);
               auto* answer = new std::function<void()>([box, response, done, text] {
                 static int shown = 0;
                 take_screenshot("message_box_" + std::to_string(++shown) + ".png");
                 gtk_dialog_response(GTK_DIALOG(box), response);
                 done(text);
               });
               g_timeout_add(std::getenv("KESTROVA_SMOKE_SCREENSHOTS") ? 500 : 0, [](gpointer data) -> gboolean {
                 std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(data));
                 (*run)();
                 return G_SOURCE_REMOVE;
               }, answer);
             });
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// The page's Home screen looks for servers on its own once it shows. Here nothing may search the
// host's network, so the two searches answer an empty list without running.
bool answered_without_network(const std::string& name, const kestrova::platform::AnswerFn& answer) {
  if (name != "plex_discover" && name != "plex_scan_subnet") return false;
  answer(kestrova::CommandAnswer{true, "[]"});
  return true;
}

int first_run(const std::filesystem::path& scratch, const std::string& token) {
  const double started_ms = now_epoch_ms();
  std::atomic<bool> logs_answered_synchronously{false};

  // "smoke_held" stands for a task that is still busy: its answer is kept until a step gives it.
  std::mutex held_mutex;
  std::vector<kestrova::platform::AnswerFn> held_answers;
  kestrova::AppHandle held_app;
  auto answer_held_from_worker = [&] {
    std::vector<kestrova::platform::AnswerFn> answers;
    {
      std::lock_guard lock(held_mutex);
      answers.swap(held_answers);
    }
    std::thread([answers = std::move(answers), app = held_app] {
      for (const auto& answer : answers) answer(kestrova::CommandAnswer{true, "\"late\""});
      if (app) app->emit_event("smoke_event", json{{"late", true}});
    }).join();
  };

  auto builder = kestrova::app::make_shell_builder();
  builder.set_command_handler([&](std::string name, json args, kestrova::platform::AnswerFn answer,
                                  kestrova::AppHandle app) {
    if (name == "smoke_held") {
      std::lock_guard lock(held_mutex);
      held_answers.push_back(std::move(answer));
      held_app = app;
      return true;
    }
    if (name == "smoke_dropped") return true;  // a handler that lets go of the call unanswered
    if (answered_without_network(name, answer)) return true;
    auto answered = std::make_shared<std::atomic<bool>>(false);
    const bool is_logs = name == "get_logs_directory_path";
    bool known = kestrova::app::handle_command(
        std::move(name), std::move(args),
        [answered, answer](kestrova::CommandAnswer a) {
          answered->store(true);
          answer(std::move(a));
        },
        std::move(app));
    if (is_logs) logs_answered_synchronously = answered->load();
    return known;
  });

  Steps steps;
  ShellControl* shell = nullptr;
  const json event_payload = {
      {"text", "quote \" apostrophe ' backslash \\ end </script><!-- \u2028 line"},
      {"nested", {{"list", {1, "two", nullptr, true}}}}};

  steps.add([&](auto next) {
    shell->run_script(R"JS(
      for (let i = 0; i < 200; i++) {
        const el = document.querySelector("[data-native-status]");
        if (el && el.dataset.nativeStatus !== "checking") {
          const mark = performance.getEntriesByName("kestrova:first-script")[0];
          return { title: document.title, status: el.dataset.nativeStatus,
                   firstScript: mark ? performance.timeOrigin + mark.startTime : null };
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      return null;)JS",
                      [&, next](auto result) {
                        json page = parsed(result);
                        check(page.is_object() && page["title"] == "Kestrova", "the embedded page loads and renders",
                              page.dump());
                        if (page.is_object() && page["firstScript"].is_number()) {
                          std::printf("measure: start to the page's first script: %.0f ms\n",
                                      page["firstScript"].get<double>() - started_ms);
                        }
                        std::printf("measure: resident memory of the app's processes: %.1f MiB\n",
                                    resident_kib_of_tree(getpid()) / 1024.0);
                        next();
                      });
  });

  steps.add([&](auto next) {
    shell->run_script(call_script("get_logs_directory_path", json::object()), [&, next](auto result) {
      json answer = parsed(result);
      bool answered = answer.is_object() && ((answer["ok"] == true && answer["value"].is_string()) ||
                                             (answer["ok"] == false && answer["error"].is_string()));
      check(answered && logs_answered_synchronously, "a synchronous command answers during its call", answer.dump());
      next();
    });
  });

  // The page writes files only where the user chose in the save dialog.
  const auto exported = scratch / "exported settings.json";
  steps.add([&, exported](auto next) {
    json args = {{"path", exported.string()}, {"contents", "{}"}};
    shell->run_script(call_script("write_text_file", args), [&, next, exported](auto result) {
      json answer = parsed(result);
      check(answer == json{{"ok", false},
                           {"error", "Refusing to write " + exported.string() + ": it was not chosen in a save dialog"}} &&
                !std::filesystem::exists(exported),
            "write_text_file refuses a path no save dialog gave", answer.dump());
      json zip = {{"targetPath", (scratch / "bundle.zip").string()}};
      shell->run_script(call_script("export_diagnostic_bundle_zip", zip), [&, next](auto zipped) {
        json answer = parsed(zipped);
        check(answer["ok"] == false && !std::filesystem::exists(scratch / "bundle.zip"),
              "the diagnostic archive too goes only where a save dialog said", answer.dump());
        next();
      });
    });
  });

  // Texts beyond ASCII reach the page as the native side wrote them (the answers travel as ASCII).
  steps.add([&](auto next) {
    const std::string path = (scratch / "r\xC3\xA9glages \xE2\x80\x9Cx\xE2\x80\x9D \xF0\x9F\x98\x80.json").string();
    shell->run_script(call_script("write_text_file", {{"path", path}, {"contents", "{}"}}), [&, next, path](auto result) {
      json answer = parsed(result);
      check(answer == json{{"ok", false}, {"error", "Refusing to write " + path + ": it was not chosen in a save dialog"}},
            "an answer beyond ASCII reaches the page unchanged", answer.dump());
      next();
    });
  });

  steps.add([&, exported](auto next) {
    // As "Export settings" does: the save dialog proposes the name, the user presses Save, the
    // page writes the file the dialog answered.
    shell->run_script("window.__chosen = window.__kestrova_ipc.call(\"shell:dialog.save\", " +
                          json{{"defaultPath", exported.string()}}.dump() + "); return null;",
                      [&, next, exported](auto) {
                        accept_save_dialog([&, next, exported](bool shown) {
                          check(shown, "the save dialog shows");
                          shell->run_script(
                              "const path = await window.__chosen;"
                              "const written = await window.__kestrova_ipc.call(\"write_text_file\", { path, contents: "
                              "\"line one\\n\\\"two\\\" ✓\\n\" }).then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));"
                              "return { path, written };",
                              [&, next, exported](auto result) {
                                json answer = parsed(result);
                                check(answer == json{{"path", exported.string()},
                                                     {"written", {{"ok", true}, {"value", nullptr}}}} &&
                                          file_text(exported) == "line one\n\"two\" ✓\n",
                                      "a file chosen in the save dialog is written by a task command", answer.dump());
                                next();
                              });
                        });
                      });
  });

  // The page's own save roads, as a user takes them: the settings overlay's "Export" and the
  // General tab's "Export bundle", each with a name typed without its extension and one with it.
  // The file lands where the user chose, the filter's extension added where the name lacked it.
  const auto saves = scratch / "saves";
  std::filesystem::create_directories(saves);
  struct SaveRoad {
    const char* what;
    const std::string* press;  // the script that presses the button
    std::string typed;
    std::filesystem::path lands;
    std::string message;  // the page's message box after saving
  };
  const std::string open_settings = "window.__goto_settings(); await new Promise((r) => setTimeout(r, 200));";
  const std::string export_settings =
      open_settings + "document.querySelector('[title=\"Export settings to JSON file\"]').click(); return null;";
  const std::string export_bundle =
      open_settings +
      "[...document.querySelectorAll('[role=tab]')].find((t) => t.textContent.trim() === 'General').click();"
      "await new Promise((r) => setTimeout(r, 200));"
      "[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Export bundle').click();"
      "return null;";
  const std::vector<SaveRoad> roads = {
      {"settings export, typed without \".json\"", &export_settings, "my settings", saves / "my settings.json",
       "Settings exported successfully!"},
      {"settings export, typed with \".json\"", &export_settings, "other.json", saves / "other.json",
       "Settings exported successfully!"},
      {"diagnostics ZIP, typed without \".zip\"", &export_bundle, "mybundle", saves / "mybundle.zip",
       "Diagnostic bundle saved.\n\nPath: " + (saves / "mybundle.zip").string()},
      {"diagnostics ZIP, typed with \".zip\"", &export_bundle, "withext.zip", saves / "withext.zip",
       "Diagnostic bundle saved.\n\nPath: " + (saves / "withext.zip").string()},
  };
  for (const auto& road : roads) {
    steps.add([&, road, saves](auto next) {
      shell->run_script(*road.press, [&, road, saves, next](auto pressed) {
        check(pressed.has_value(), std::string(road.what) + ": the page's button is pressed",
              pressed ? "" : pressed.error());
        accept_save_dialog(
            [&, road, next](bool shown) {
              answer_message_box(GTK_RESPONSE_OK, [&, road, shown, next](std::string text) {
                const std::string written = file_text(road.lands);
                const bool is_zip = written.starts_with("PK\x03\x04");
                const bool is_json = !written.empty() && json::parse(written, nullptr, false).is_object();
                // Nothing under the name as typed, when the extension was added to it.
                const bool only_there = road.lands.filename() == road.typed ||
                                        !std::filesystem::exists(road.lands.parent_path() / road.typed);
                check(shown && text == road.message && (road.lands.extension() == ".json" ? is_json : is_zip) &&
                          only_there,
                      std::string(road.what) + ": lands at " + road.lands.filename().string(),
                      text + " | " + std::to_string(written.size()) + " bytes");
                next();
              });
            },
            saves, road.typed);
      });
    });
  }

  // A name typed without its extension whose file with the extension exists: asked before it is
  // replaced, as the dialog asks for the name typed; Cancel leaves the file, Replace writes it.
  // (A second file begins with the same name, so the dialog cannot complete the name typed to
  // the one file and ask on its own.)
  for (const gint response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_ACCEPT}) {
    steps.add([&, response, saves](auto next) {
      // A name of its own for each answer: the dialog keeps what it saw of the folder.
      const std::string typed = response == GTK_RESPONSE_CANCEL ? "kept" : "replaced";
      const auto target = saves / (typed + ".zip");
      shell->run_script(export_bundle, [&, response, saves, typed, target, next](auto) {
        accept_save_dialog(
            [&, response, typed, target, next](bool) {
              answer_message_box(response, [&, response, typed, target, next](std::string question) {
                const bool asked = question.starts_with("A file named \u201c" + typed + ".zip\u201d already exists.") &&
                                   question.ends_with("Do you want to replace it?");
                if (response == GTK_RESPONSE_CANCEL) {
                  // Cancelled: the page stops without a message, and nothing was written.
                  shell->run_script(std::string(kSleep) + "return null;", [&, asked, question, target, next](auto) {
                    check(asked && file_text(target) == "kept",
                          "a file under the name with its extension added is not replaced when the user cancels",
                          question);
                    next();
                  });
                  return;
                }
                answer_message_box(GTK_RESPONSE_OK, [&, asked, question, target, next](std::string text) {
                  check(asked && text.starts_with("Diagnostic bundle saved.") && file_text(target).starts_with("PK\x03\x04"),
                        "it is replaced when the user says so", question + " | " + text);
                  next();
                });
              });
            },
            saves, typed, [typed, target] {
              std::ofstream(target, std::ios::binary | std::ios::trunc) << "kept";
              std::ofstream(target.parent_path() / (typed + "-old.zip")) << "older";
            });
      });
    });
  }

  steps.add([&](auto next) {
    shell->run_script(call_script("nope", json::object()), [&, next](auto result) {
      json answer = parsed(result);
      check(answer == json{{"ok", false}, {"error", "Command nope not found"}}, "an unknown command is not found",
            answer.dump());
      next();
    });
  });

  // Refused shell operations, and an address outside the opener's patterns.
  const std::vector<std::pair<std::string, json>> refused = {
      {"shell:window.set_size", {{"width", 10}, {"height", 10}}},
      {"shell:window.create", {{"label", "second"}}},
      {"shell:opener.open_path", {{"path", "/etc/hostname"}}},
      {"shell:opener.open_url", {{"url", "file:///etc/hostname"}}},
      {"shell:opener.open_url", {{"url", "javascript:alert(1)"}}},
      {"shell:nothing", json::object()},
  };
  for (const auto& [name, args] : refused) {
    steps.add([&, name, args](auto next) {
      shell->run_script(call_script(name, args), [&, next, name](auto result) {
        json answer = parsed(result);
        check(answer == json{{"ok", false}, {"error", "Command " + name + " not allowed by ACL"}},
              "refused: " + name, answer.dump());
        next();
      });
    });
  }

  steps.add([&](auto next) {
    shell->run_script(R"JS(
      window.__smokeEvent = new Promise((resolve) => {
        window.__kestrova_ipc.onEvent((name, payload) => { if (name === "smoke_event") resolve(payload); });
      });
      return await window.__kestrova_ipc.call("shell:event.listen", { event: "smoke_event" });)JS",
                      [&, next](auto) {
                        // Sent from another thread, as a task would.
                        auto app = shell->app();
                        std::thread([app, event_payload] {
                          app->emit_event("not_listened_to", json{{"ignored", true}});
                          app->emit_event("smoke_event", event_payload);
                        }).join();
                        shell->run_script("return await window.__smokeEvent;", [&, next](auto received) {
                          json payload = parsed(received);
                          check(payload == event_payload, "an event's payload arrives intact", payload.dump());
                          next();
                        });
                      });
  });

  steps.add([&](auto next) {
    shell->run_script(call_script("shell:window.set_title", {{"title", "Kestrova — Smoke"}}), [&, next](auto result) {
      json answer = parsed(result);
      check(answer["ok"] == true && shell->window_title() == "Kestrova — Smoke", "the page sets the window title",
            shell->window_title());
      next();
    });
  });

  steps.add([&](auto next) {
    shell->run_script(std::string(R"JS(
      let violation = null;
      document.addEventListener("securitypolicyviolation", (e) => { violation = e.violatedDirective; });
      const inline = document.createElement("script");
      inline.textContent = "window.__inlineRan = true;";
      document.body.appendChild(inline);
      )JS") + kSleep + "return { ran: window.__inlineRan === true, violation };",
                      [&, next](auto result) {
                        json answer = parsed(result);
                        check(answer["ran"] == false && answer["violation"].is_string(),
                              "the page's security policy refuses inline script", answer.dump());
                        next();
                      });
  });

  steps.add([&](auto next) {
    shell->run_script(R"JS(window.__stillHere = "yes"; location.href = "http://127.0.0.1:9/elsewhere"; return null;)JS",
                      [&, next](auto) {
                        shell->run_script(std::string(kSleep) + "return window.__stillHere || null;",
                                          [&, next](auto result) {
                                            check(parsed(result) == "yes" && shell->page_uri().starts_with("kestrova://localhost/"),
                                                  "the window does not navigate to another origin", shell->page_uri());
                                            next();
                                          });
                      });
  });

  steps.add([&](auto next) {
    auto [width, height] = shell->window_size();
    check(width == 1300 && height == 800, "the window opens at 1300 × 800",
          std::to_string(width) + " × " + std::to_string(height));
    shell->request_window_size(600, 400);
    shell->run_script(kSleep + std::string("return null;"), [&, next](auto) {
      auto [w, h] = shell->window_size();
      check(w >= 1300 && h >= 600, "a resize below 1300 × 600 is refused", std::to_string(w) + " × " + std::to_string(h));
      next();
    });
  });

  steps.add([&](auto next) {
    shell->run_script(call_script("smoke_dropped", json::object()), [&, next](auto result) {
      json answer = parsed(result);
      check(answer == json{{"ok", false}, {"error", "Command smoke_dropped gave no answer"}},
            "a call let go of without an answer still gets one", answer.dump());
      next();
    });
  });

  // The page reloads while a task is busy: the task's late answer and event meet the new page
  // without harm, and the new page works.
  std::function<void()> after_reload;
  steps.add([&](auto next) {
    after_reload = [&, next] {
      answer_held_from_worker();
      shell->run_script(std::string(kSleep) + "return await window.__kestrova_ipc.call('get_logs_directory_path', {});",
                        [&, next](auto result) {
                          check(result.has_value() && parsed(result).is_string(),
                                "a task answering after the page reloaded harms nothing",
                                result ? *result : result.error());
                          next();
                        });
    };
    shell->run_script("window.__kestrova_ipc.call('smoke_held', {}); location.reload(); return null;", [](auto) {});
  });

  steps.add([&](auto next) {
    shell->run_script("localStorage.setItem('kestrova.smoke', " + json(token).dump() + "); return null;",
                      [&, next](auto) { next(); });
  });

  // The window closes while a task is busy; the task answers after the loop has ended.
  steps.add([&](auto) {
    shell->run_script(call_script("smoke_held", json::object()), [](auto) {});
    shell->run_script(kSleep + std::string("return null;"), [&](auto) { shell->quit(0); });
  });

  builder.on_page_loaded([&](ShellControl& control) {
    if (shell) {
      if (auto reloaded = std::exchange(after_reload, nullptr)) reloaded();
      return;
    }
    shell = &control;
    steps.start();
  });

  auto context = kestrova::app::build_context_or_exit();
  auto result = kestrova::platform::run_shell(std::move(builder), std::move(context));
  check(result.has_value() && *result == 0, "the event loop ends with exit code 0 when the window closes",
        result ? std::to_string(*result) : result.error());
  answer_held_from_worker();
  check(true, "a task answering after the window closed harms nothing");

  std::ofstream(scratch / "counts") << passed << ' ' << failed;
  return 0;
}

int second_run(const std::string& token) {
  int exit_code = 1;
  auto builder = kestrova::app::make_shell_builder();
  builder.set_command_handler([](std::string name, json args, kestrova::platform::AnswerFn answer, kestrova::AppHandle app) {
    if (answered_without_network(name, answer)) return true;
    return kestrova::app::handle_command(std::move(name), std::move(args), std::move(answer), std::move(app));
  });
  builder.on_page_loaded([&](ShellControl& shell) {
    shell.run_script("return localStorage.getItem('kestrova.smoke');", [&](auto result) {
      exit_code = parsed(result) == token ? 0 : 1;
      if (exit_code != 0) std::printf("  run 2 read: %s\n", result ? result->c_str() : result.error().c_str());
      shell.quit(exit_code);
    });
  });
  auto result = kestrova::platform::run_shell(std::move(builder), kestrova::app::build_context_or_exit());
  return result ? *result : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using kestrova::testing::run_self;
  // Nothing may hang a test run.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(150));
    std::fprintf(stderr, "kestrova_shell_smoke: timed out\n");
    std::_Exit(2);
  }).detach();

  if (argc == 3 && std::string(argv[1]) == "--read-storage") return second_run(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--checks") {
    // Ends the way the application does: at once, with nothing left to tidy up.
    int code = first_run(argv[2], argv[3]);
    std::fflush(nullptr);
    std::_Exit(code);
  }

  char pattern[] = "/tmp/kestrova-smoke-XXXXXX";
  const char* scratch = mkdtemp(pattern);
  if (!scratch) return 2;
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    auto folder = std::filesystem::path(scratch) / name;
    std::filesystem::create_directories(folder);
    setenv(name, folder.c_str(), 1);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const std::string token = "stored-" + std::to_string(getpid());
  run_self({"--checks", scratch, token});
  std::ifstream(std::filesystem::path(scratch) / "counts") >> passed >> failed;
  if (passed + failed == 0) check(false, "the checks ran to their end");
  check(run_self({"--read-storage", token}) == 0, "local storage written in one run is read in the next");

  std::error_code ignored;
  if (!getenv("KESTROVA_SMOKE_KEEP")) std::filesystem::remove_all(scratch, ignored);
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
