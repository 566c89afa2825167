#pragma once
// A temporary home with a settings file that maps the server "srv" folder /data/media to
// <home>/media, and the places the application keeps its files there.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace kestrova::testing {

class MediaHome : public ::testing::Test {
 protected:
  using Json = nlohmann::json;

  void SetUp() override {
    std::filesystem::create_directories(media());
    write_settings(Json{{"pathMappings", Json::array({mapping("srv", "/data/media", media().string())})}});
  }

  static Json mapping(const std::string& server, const std::string& plex_root, const std::string& local_root) {
    return Json{{"server_id", server}, {"plex_root", plex_root}, {"local_root", local_root}};
  }
  static Json op(const std::string& type, const std::string& from, const std::string& to, const std::string& id,
                 Json backup = nullptr) {
    return Json{{"operation_type", type}, {"original_path", from}, {"new_path", to},
                {"backup_path", backup},  {"operation_id", id}};
  }

  void write_settings(const Json& settings) { write_settings_text(settings.dump()); }
  void write_settings_text(std::string_view text) {
    std::filesystem::create_directories(config());
    write_file(config() / "settings.json", text);
  }
  std::filesystem::path config() const { return home_.path() / ".config/com.varnholt.kestrova"; }
  std::filesystem::path media() const { return home_.path() / "media"; }
  std::filesystem::path logs() const { return home_.path() / ".local/share/com.varnholt.kestrova/logs"; }
  std::string local(const std::string& relative) const { return (media() / relative).string(); }

  // Names of the logs folder's files, sorted.
  std::vector<std::string> log_files() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(logs(), ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The files runs leave in the logs folder (rollback logs, the records of their folders, journals), sorted.
  std::vector<std::string> rollback_files() const {
    std::vector<std::string> names = log_files();
    std::erase_if(names, [](const std::string& name) { return !name.starts_with("rollback_"); });
    return names;
  }
  // Every file and folder under the media folder (folders with a trailing "/"), with each file's bytes.
  std::map<std::string, std::string> media_tree() const {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(media())) {
      const std::string name = std::filesystem::relative(e.path(), media()).string();
      if (e.is_directory()) out[name + "/"] = "";
      else out[name] = read_file(e.path());
    }
    return out;
  }
  std::vector<Json> error_log_lines() const { return read_json_lines(logs() / "error.log"); }

  void put(const std::string& relative, std::string_view contents) {
    std::filesystem::create_directories((media() / relative).parent_path());
    write_file(media() / relative, contents);
  }

  TempHome home_;
};

}  // namespace kestrova::testing
