/*
 * The dialog facility on GTK: native choosers for opening files or folders and for saving, plus
 * message and confirmation boxes. Each call puts a heap job holding the answer callback on the
 * dialog's "response" signal, and the handler takes that job over, so it lives until the user
 * answers. A save answer may first gain the selected filter's extension. If that new name already
 * exists, a replace box is asked first. The final path is recorded in the window's ChosenSavePaths
 * before the page sees it. Answers are compact JSON: a path, a list of paths, null, true or false.
 */
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "core/system_calls.h"
#include "platform/dialogs.h"
#include "platform/glib_owned.h"
#include "platform/gtk_native.h"
#include "platform/page_scripts.h"
#include "platform/shell_arguments.h"

namespace kestrova::platform {
namespace {

// A null filename becomes empty text before conversion.
std::string path_text(const char* filename) { return to_utf8_lossy(filename ? filename : ""); }

// A filter of the dialog with the extensions it names, in the order given.
struct NamedFilter {
  GtkFileFilter* filter;  // owned by the dialog, which the job keeps
  std::vector<std::string> extensions;
};

// Each object in "filters" becomes one filter. Its name comes from "name" (empty if absent) and
// its patterns from "*." plus each string extension. Non-object entries and non-string extensions
// are skipped. For example, {"name":"Archives","extensions":["zip","7z"]} adds "*.zip" and "*.7z".
// The list keeps the given order, so the first filter can act as the default in chosen_extensions.
std::vector<NamedFilter> add_filters(GtkFileChooser* chooser, const nlohmann::json& args) {
  std::vector<NamedFilter> added;
  if (!args.is_object() || !args.contains("filters") || !args["filters"].is_array()) return added;
  for (const auto& entry : args["filters"]) {
    if (!entry.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_argument(entry, "name").value_or("").c_str());
    NamedFilter named{filter, {}};
    if (entry.contains("extensions") && entry["extensions"].is_array()) {
      for (const auto& ext : entry["extensions"]) {
        if (!ext.is_string()) continue;
        gtk_file_filter_add_pattern(filter, ("*." + ext.get<std::string>()).c_str());
        named.extensions.push_back(ext.get<std::string>());
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);
    added.push_back(std::move(named));
  }
  return added;
}

struct ChooserJob {
  GlibObject<GtkFileChooserNative> dialog;
  bool multiple;
  // Null for open and folder dialogs, and on_chooser_response picks the save branch by this
  // pointer alone.
  ChosenSavePaths* save_paths;  // a save dialog's: where its answer is remembered
  std::vector<NamedFilter> filters;
  // Kept so the replace box can be made modal to the same window.
  GtkWindow* parent;
  AnswerFn answer;
};

// The extensions of the filter the user left selected, else of the first one.
const std::vector<std::string>& chosen_extensions(const ChooserJob& job, GtkFileChooser* chooser) {
  // A static empty list lets the function return a reference even when no filters were given.
  static const std::vector<std::string> none;
  GtkFileFilter* selected = gtk_file_chooser_get_filter(chooser);
  for (const auto& named : job.filters) {
    if (named.filter == selected) return named.extensions;
  }
  // When the selected filter is not one of those added (none selected, for instance), the first
  // filter's extensions are used.
  return job.filters.empty() ? none : job.filters.front().extensions;
}

// The save dialog's answer: the path is remembered as chosen, then handed to the page.
void answer_save(std::unique_ptr<ChooserJob> job, std::optional<std::string> path) {
  // The path is recorded before the answer is sent, so a write the page starts on receiving it
  // already finds the path admitted. A cancelled dialog records nothing and answers null.
  if (path) job->save_paths->add(*path);
  job->answer(CommandAnswer{true, to_compact_json(path ? nlohmann::json(*path) : nlohmann::json(nullptr))});
}

struct ReplaceJob {
  std::unique_ptr<ChooserJob> chooser;
  std::string path;
};

void on_replace_response(GtkDialog* dialog, gint response, gpointer data) {
  // The handler owns the job, so it is freed on every path. The box is destroyed before the answer
  // is sent.
  std::unique_ptr<ReplaceJob> job(static_cast<ReplaceJob*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Only Replace keeps the path. Cancel, or closing the box, answers null, just like cancelling
  // the save dialog.
  answer_save(std::move(job->chooser),
              response == GTK_RESPONSE_ACCEPT ? std::optional<std::string>(std::move(job->path)) : std::nullopt);
}

// The dialog asked before replacing the name as typed; a file under the name with its extension
// added is asked about here, in the same words, before anything can write it.
void confirm_replacing(std::unique_ptr<ChooserJob> job, std::string path) {
  // The message names the file and its folder. For example, "/home/u/docs/report.zip" gives
  // "report.zip" and "docs".
  GlibText name(g_path_get_basename(path.c_str()));
  GlibText folder_path(g_path_get_dirname(path.c_str()));
  GlibText folder(g_path_get_basename(folder_path.get()));
  GtkWidget* dialog = gtk_message_dialog_new(
      job->parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
      GTK_BUTTONS_NONE, "A file named \u201c%s\u201d already exists.  Do you want to replace it?", name.get());
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog), "The file already exists in \u201c%s\u201d.  Replacing it will overwrite its contents.",
      folder.get());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT, nullptr);
  // Enter picks Replace.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // The chooser job and the path move into a heap job that on_replace_response takes over.
  auto* replace = new ReplaceJob{std::move(job), std::move(path)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_replace_response), replace);
  gtk_widget_show(dialog);
}

void on_chooser_response(GtkNativeDialog* native, gint response, gpointer data) {
  std::unique_ptr<ChooserJob> job(static_cast<ChooserJob*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  if (job->save_paths) {
    // The filename is read only on Accept. Any other response leaves it null and answers null.
    GlibText name(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(chooser) : nullptr);
    if (!name) return answer_save(std::move(job), std::nullopt);
    const std::string typed = path_text(name.get());
    std::string path = with_filter_extension(typed, chosen_extensions(*job, chooser));
    // The replace box appears only when the extension was added and sys::link_status succeeds for
    // the new name. For example, typing "/tmp/report" under a zip filter gives "/tmp/report.zip",
    // and if that exists the user is asked. A name left unchanged was already covered by GTK's own
    // overwrite confirmation, set when the dialog was built.
    if (path != typed && sys::link_status(path)) return confirm_replacing(std::move(job), std::move(path));
    return answer_save(std::move(job), std::move(path));
  }
  // An open dialog answers null when cancelled, a list when multiple choice is on, and otherwise a
  // single path.
  nlohmann::json result = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (job->multiple) {
      result = nlohmann::json::array();
      GlibTextList names(gtk_file_chooser_get_filenames(chooser));
      // GTK's list order is kept. An accepted dialog with no names gives [].
      for (GSList* it = names.get(); it; it = it->next) result.push_back(path_text(static_cast<const char*>(it->data)));
    } else {
      GlibText name(gtk_file_chooser_get_filename(chooser));
      if (name) result = path_text(name.get());
    }
  }
  job->answer(CommandAnswer{true, to_compact_json(result)});
}

void show_chooser(GtkFileChooserAction action, const nlohmann::json& args, NativeWindow& window, AnswerFn answer) {
  const bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  // The "multiple" flag applies only to open dialogs; a save dialog ignores it.
  const bool multiple = !save && flag_argument(args, "multiple");
  const char* default_title = save                                            ? "Save"
                              : action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "Select folder"
                                                                                : "Open";
  std::string title = text_argument(args, "title").value_or(default_title);
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), window.window, action, save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // An empty or absent "defaultPath" is ignored. For a save dialog the name is always set, but the
  // folder only when the path is absolute. For example, "exports/list.csv" puts "list.csv" in the
  // dialog's current folder. An open dialog takes the whole path as its starting folder.
  if (auto default_path = text_argument(args, "defaultPath"); default_path && !default_path->empty()) {
    if (save) {
      GlibText folder(g_path_get_dirname(default_path->c_str()));
      GlibText name(g_path_get_basename(default_path->c_str()));
      if (g_path_is_absolute(default_path->c_str())) gtk_file_chooser_set_current_folder(chooser, folder.get());
      gtk_file_chooser_set_current_name(chooser, name.get());
    } else {
      gtk_file_chooser_set_current_folder(chooser, default_path->c_str());
    }
  }
  auto filters = add_filters(chooser, args);
  // The job holds the dialog's reference, so the dialog is released when the response handler
  // drops the job.
  auto* job = new ChooserJob{GlibObject<GtkFileChooserNative>(dialog), multiple,
                             save ? &window.chosen_save_paths : nullptr, std::move(filters), window.window,
                             std::move(answer)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), job);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

struct BoxJob {
  bool confirm;
  AnswerFn answer;
};

// The handler owns the job and destroys the box before answering. A confirmation answers true only
// for OK, so Cancel or closing the box gives false. A message box always answers null.
void on_box_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<BoxJob> job(static_cast<BoxJob*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (job->confirm) {
    job->answer(CommandAnswer{true, response == GTK_RESPONSE_OK ? "true" : "false"});
  } else {
    job->answer(CommandAnswer{true, "null"});
  }
}

// Shown without a nested loop: the page and the commands go on while the box is open.
void show_box(bool confirm, const nlohmann::json& args, NativeWindow& window, AnswerFn answer) {
  std::string message = text_argument(args, "message").value_or("");
  GtkWidget* dialog = gtk_message_dialog_new(window.window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                             confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", message.c_str());
  // The box's title is the "title" argument if given, else the window's title, else empty. The
  // window pointer may be null.
  const char* window_title = window.window ? gtk_window_get_title(window.window) : nullptr;
  gtk_window_set_title(GTK_WINDOW(dialog), text_argument(args, "title").value_or(window_title ? window_title : "").c_str());
  auto* job = new BoxJob{confirm, std::move(answer)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_box_response), job);
  gtk_widget_show(dialog);
}

class GtkDialogFacility final : public Facility {
 public:
  std::string_view name() const override { return "dialog"; }
  std::string page_script() const override { return kDialogScript; }

  void call(std::string_view operation, const nlohmann::json& arguments, NativeWindow& window,
            AnswerFn answer) override {
    if (operation == "open") {
      // The "directory" flag switches "open" to a folder chooser.
      auto action = flag_argument(arguments, "directory") ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
      return show_chooser(action, arguments, window, std::move(answer));
    }
    if (operation == "save") return show_chooser(GTK_FILE_CHOOSER_ACTION_SAVE, arguments, window, std::move(answer));
    if (operation == "message") return show_box(false, arguments, window, std::move(answer));
    if (operation == "confirm") return show_box(true, arguments, window, std::move(answer));
    // Any other operation name is answered with an error text, not dropped.
    answer(CommandAnswer{false, "Command shell:dialog." + std::string(operation) + " not found"});
  }
};

}  // namespace

std::unique_ptr<Facility> make_dialog_facility() { return std::make_unique<GtkDialogFacility>(); }

// With ["zip"], "/tmp/a.zip" and "/tmp/.zip" stay as they are, and "/tmp/a" becomes "/tmp/a.zip".
// "/tmp/a.ZIP" becomes "/tmp/a.ZIP.zip" because letter case counts. "/tmp/zip" becomes
// "/tmp/zip.zip", since the name must be longer than the extension, leaving room for the dot.
std::string with_filter_extension(std::string_view path, const std::vector<std::string>& extensions) {
  const std::string_view name = path.substr(path.rfind('/') + 1);  // npos + 1 is 0: the whole path
  if (extensions.empty()) return std::string(path);
  for (const auto& ext : extensions) {
    // An empty or "*" entry anywhere in the list keeps the path, as does a match with any of the
    // extensions. Both cases return the same path, so the order of the entries does not matter.
    if (ext.empty() || ext == "*") return std::string(path);
    if (name.size() > ext.size() && name.ends_with(ext) && name[name.size() - ext.size() - 1] == '.') {
      return std::string(path);
    }
  }
  // Only the first extension is ever added, even when the filter lists several.
  return std::string(path) + "." + extensions.front();
}

}  // namespace kestrova::platform
