// A server whose error pages echo the request back (its line, its headers, its query), as many
// web servers and proxies do: whatever a media-server command answers, the error log holds and the
// exports carry, the token the page gave is not in it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/url_text.h"
#include "diagnostics/diagnostic_exports.h"
#include "plex_auth/account_service.h"
#include "support/media_home.h"

using namespace kestrova;
using kestrova::testing::call_command;
using kestrova::testing::read_file;
using kestrova::testing::write_file;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// How the server's error page shows the request.
enum class Echo { PlainUnauthorized, NotFoundWithQuery, PythonDict, Html, JsonBody, LowerCaseProxy };
constexpr Echo kEchoes[] = {Echo::PlainUnauthorized, Echo::NotFoundWithQuery, Echo::PythonDict,
                            Echo::Html,              Echo::JsonBody,          Echo::LowerCaseProxy};

std::string request_line(const httplib::Request& req) { return req.method + " " + req.target + " HTTP/1.1"; }

// Headers in the order the server keeps them; the ones that differ from call to call (none today,
// but a length would) are not echoed.
std::vector<std::pair<std::string, std::string>> echoed_headers(const httplib::Request& req) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, value] : req.headers) {
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
    out.emplace_back(name, value);
  }
  return out;
}

void answer_with_echo(Echo echo, const httplib::Request& req, httplib::Response& res) {
  std::string body;
  switch (echo) {
    case Echo::PlainUnauthorized:
      res.status = 401;
      body = "Unauthorized request:\n" + request_line(req) + "\n";
      for (const auto& [name, value] : echoed_headers(req)) body += name + ": " + value + "\n";
      break;
    case Echo::NotFoundWithQuery:
      res.status = 404;
      body = "No such page " + req.path + "; query was";
      for (const auto& [name, value] : req.params) body += " " + name + "=" + value;  // decoded
      break;
    case Echo::PythonDict: {
      res.status = 500;
      body = "Internal Server Error while handling {'line': '" + request_line(req) + "', 'headers': {";
      for (const auto& [name, value] : echoed_headers(req)) body += "'" + name + "': '" + value + "', ";
      body += "}}";
      break;
    }
    case Echo::Html:
      res.status = 500;
      body = "<html><head><title>500</title></head><body><h1>Server error</h1><pre>" + request_line(req) + "\n";
      for (const auto& [name, value] : echoed_headers(req)) body += name + ": " + value + "\n";
      body += "</pre></body></html>";
      break;
    case Echo::JsonBody: {
      res.status = 500;
      Json headers = Json::object(), query = Json::object();
      for (const auto& [name, value] : echoed_headers(req)) headers[name] = value;
      for (const auto& [name, value] : req.params) query[name] = value;
      body = Json{{"error", "boom"}, {"request", {{"line", request_line(req)}, {"headers", headers}, {"query", query}}}}.dump();
      break;
    }
    case Echo::LowerCaseProxy:
      res.status = 502;
      body = "upstream failed for " + request_line(req) + " with";
      for (const auto& [name, value] : echoed_headers(req)) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        body += " " + lower + "=\"" + value + "\"";
      }
      break;
  }
  res.set_content(body, echo == Echo::JsonBody ? "application/json" : "text/plain");
}

class EchoServer {
 public:
  EchoServer() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      Echo echo;
      {
        std::lock_guard lock(mutex_);
        echo = echo_;
      }
      answer_with_echo(echo, req, res);
    };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~EchoServer() {
    server_.stop();
    thread_.join();
  }
  void echo_as(Echo echo) {
    std::lock_guard lock(mutex_);
    echo_ = echo;
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string url() const { return "http://" + address(); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  Echo echo_ = Echo::PlainUnauthorized;
};

struct MediaCommand {
  const char* name;
  Json arguments;  // without the token
};

std::vector<MediaCommand> media_commands(const std::string& server) {
  return {
      {"list_libraries", {{"server", server}}},
      {"fetch_library_content", {{"server", server}, {"libraryKey", "1"}}},
      {"fetch_show_episodes", {{"server", server}, {"showRatingKey", "7"}}},
      {"fetch_tv_shows", {{"server", server}, {"libraryKey", "2"}}},
      {"search_content", {{"server", server}, {"query", "alien"}}},
      {"fetch_plex_image", {{"serverUrl", "http://" + server}, {"imagePath", "/library/metadata/7/thumb/1"}}},
      {"fetch_collections", {{"server", server}, {"libraryKey", "1"}}},
      {"fetch_collection_items", {{"server", server}, {"collectionRatingKey", "9"}}},
  };
}

// The archive's three entries, as text one after the other.
std::string zip_entries_text(const fs::path& archive, const fs::path& scratch) {
  write_file(scratch / "unzip.py",
             "import sys, zipfile\n"
             "z = zipfile.ZipFile(sys.argv[1])\n"
             "sys.stdout.write(''.join(z.read(i).decode() for i in z.namelist()))\n");
  std::string out;
  FILE* p = popen(("python3 " + (scratch / "unzip.py").string() + " '" + archive.string() + "'").c_str(), "r");
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  return out;
}

class EchoedToken : public kestrova::testing::MediaHome {
 protected:
  void SetUp() override {
    MediaHome::SetUp();
    // The token lookup of a refused library list goes to the same echoing server.
    set_account_service_settings({server_.url(), server_.url(), std::nullopt});
  }
  void TearDown() override { reset_account_service_settings(); }

  // Every media-server command in every echo form, and the sign-in; answers in that order.
  std::vector<CommandAnswer> run_everything(const std::optional<std::string>& token) {
    std::vector<CommandAnswer> answers;
    for (Echo echo : kEchoes) {
      server_.echo_as(echo);
      for (auto command : media_commands(server_.address())) {
        if (token) command.arguments["token"] = *token;
        answers.push_back(call_command(command.name, command.arguments));
      }
      answers.push_back(call_command("plex_login"));
    }
    return answers;
  }

  EchoServer server_;
};

}  // namespace

TEST_F(EchoedToken, ALongTokenIsInNoAnswerLogLineOrExport) {
  const std::string token = "kT4+fW9/qZ7mR2vX8pL3nB6cY1dH5gJ0sA9eU2oI";  // 40 characters
  ASSERT_EQ(token.size(), 40u);
  const std::string encoded = percent_encode(token);
  auto holds_token = [&](const std::string& text) {
    return text.find(token) != std::string::npos || text.find(encoded) != std::string::npos ||
           text.find("kT4") != std::string::npos;
  };

  int failures = 0;
  for (const auto& answer : run_everything(token)) {
    failures += answer.ok ? 0 : 1;
    EXPECT_FALSE(holds_token(answer.body)) << answer.body;
  }
  EXPECT_GE(failures, 48) << "every media-server command fails against an error page";
  const std::string log = read_file(logs() / "error.log");
  EXPECT_FALSE(log.empty());
  EXPECT_FALSE(holds_token(log)) << log;

  // An earlier export or a log someone else wrote, holding the token under names and in texts.
  write_file(logs() / "older_export.json",
             Json{{"serverToken", token},
                  {"authorization", "Bearer " + token},
                  {"headerLine", "X-Plex-Token: " + token},
                  {"nested", {{"client_secret", token}, {"Password", 7}, {"note", "echo of " + token}}}}
                 .dump());
  auto bundle = call_command("export_diagnostic_bundle");
  ASSERT_TRUE(bundle.ok) << bundle.body;
  const std::string bundle_text = read_file(Json::parse(bundle.body).get<std::string>());
  EXPECT_FALSE(holds_token(bundle_text)) << bundle_text;
  const Json older = Json::parse(bundle_text)["logs"];
  const auto summary =
      std::find_if(older.begin(), older.end(), [](const Json& s) { return s["file"] == "older_export.json"; });
  ASSERT_NE(summary, older.end()) << older;
  EXPECT_EQ((*summary)["entries"], Json::parse(R"({"serverToken":"<redacted>","authorization":"<redacted>",
      "headerLine":"X-Plex-Token: <redacted>",
      "nested":{"client_secret":"<redacted>","Password":"<redacted>","note":"echo of <redacted>"}})"));

  const fs::path archive = home_.path() / "bundle.zip";
  auto zip = call_command("export_diagnostic_bundle_zip", {{"targetPath", archive.string()}});
  ASSERT_TRUE(zip.ok) << zip.body;
  const std::string zip_text = zip_entries_text(archive, home_.path());
  EXPECT_NE(zip_text.find("older_export.json"), std::string::npos);
  EXPECT_NE(zip_text.find("\"level\": \"ERROR\""), std::string::npos) << "the excerpt holds the log's lines";
  EXPECT_FALSE(holds_token(zip_text)) << zip_text;

  auto snapshot = call_command("export_preview_snapshot",
                               {{"snapshot", {{"rows", {{{"title", "Alien"}, {"error", "HTTP 401 for X-Plex-Token=" + token}}}},
                                              {"serverToken", token}, {"headers", {{"Authorization", token}}}}}});
  ASSERT_TRUE(snapshot.ok) << snapshot.body;
  const std::string snapshot_text = read_file(Json::parse(snapshot.body).get<std::string>());
  EXPECT_FALSE(holds_token(snapshot_text)) << snapshot_text;
}

TEST_F(EchoedToken, ShortTokensLoseEveryValueAndNothingElse) {
  // Run twice with tokens of the same length: once every value is gone, the answers are the same
  // text. A token letter redacted elsewhere, or a value left in, makes them differ.
  for (const auto& [first, second] : {std::pair<std::string, std::string>{"t", "q"}, {"a/b", "x+y"}}) {
    const auto with_first = run_everything(first);
    const auto with_second = run_everything(second);
    ASSERT_EQ(with_first.size(), with_second.size());
    int echoed = 0;
    // Each sign-in makes a new client identifier, which the server echoes too.
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    auto same_client = [&](const std::string& text) { return std::regex_replace(text, uuid, "<client>"); };
    for (std::size_t i = 0; i < with_first.size(); ++i) {
      const std::string& text = with_first[i].body;
      EXPECT_EQ(same_client(text), same_client(with_second[i].body)) << "call " << i;
      EXPECT_EQ(text.find("<redac<"), std::string::npos) << text;
      EXPECT_EQ(text.find("<redacted>edacted"), std::string::npos) << text;
      if (text.find("Kestrova/0.1.0") != std::string::npos) ++echoed;  // the echoed User-Agent
    }
    // Many answers quote the echoed request (the others end with the https attempt's failure).
    EXPECT_GE(echoed, 20);
  }
  // Without a token nothing is redacted at all.
  for (const auto& answer : run_everything(std::nullopt)) {
    EXPECT_EQ(answer.body.find("<redacted>"), std::string::npos) << answer.body;
  }
}
