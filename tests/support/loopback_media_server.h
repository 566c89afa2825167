#pragma once
// The loopback media server the programs that drive the real window talk to: answers given as
// JSON texts by path on 127.0.0.1, each request's token kept for the checks. A recorded answer is
// served as the first page (a later page, X-Plex-Container-Start other than 0, is empty); a
// section of many items is paged as a server pages it.
#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace kestrova::testing {

class LoopbackMediaServer {
 public:
  LoopbackMediaServer() = default;
  LoopbackMediaServer(const LoopbackMediaServer&) = delete;
  LoopbackMediaServer& operator=(const LoopbackMediaServer&) = delete;
  ~LoopbackMediaServer() { stop(); }

  // Answers every GET of `pattern` (a cpp-httplib path pattern) with `body`.
  void serve(const std::string& pattern, std::string body) { route(pattern, std::move(body), false); }

  // Answers the first page of `pattern` with `body` and any later page with no elements.
  void serve_first_page(const std::string& pattern, std::string body) { route(pattern, std::move(body), true); }

  // Answers `pattern` with the page of `elements` that X-Plex-Container-Start and -Size ask for
  // (all from 0 without them), with the page's `offset` and `size` and the section's `totalSize`.
  void serve_section(const std::string& pattern, nlohmann::json elements) {
    server_.Get(pattern, [this, elements = std::move(elements)](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        tokens_.push_back(request.get_header_value("X-Plex-Token"));
      }
      const std::size_t total = elements.size();
      auto count = [&](const char* name, std::size_t fallback) {
        return request.has_param(name) ? static_cast<std::size_t>(std::stoul(request.get_param_value(name))) : fallback;
      };
      const std::size_t start = std::min(count("X-Plex-Container-Start", 0), total);
      const std::size_t size = std::min(count("X-Plex-Container-Size", total), total - start);
      nlohmann::json page = nlohmann::json::array();
      for (std::size_t i = start; i < start + size; ++i) page.push_back(elements[i]);
      const nlohmann::json answer = {{"MediaContainer", {{"offset", start}, {"size", size}, {"totalSize", total}, {"Metadata", page}}}};
      response.set_content(answer.dump(), "application/json");
    });
  }

  // Binds a free port on 127.0.0.1 and serves on a thread of its own; the server's address.
  std::string start() {
    const int port = server_.bind_to_any_port("127.0.0.1");
    serving_ = std::thread([this] { server_.listen_after_bind(); });
    return "http://127.0.0.1:" + std::to_string(port);
  }

  void stop() {
    if (!serving_.joinable()) return;
    server_.stop();
    serving_.join();
  }

  // The X-Plex-Token of every request answered so far, in order.
  std::vector<std::string> tokens_seen() const {
    std::lock_guard lock(mutex_);
    return tokens_;
  }

 private:
  void route(const std::string& pattern, std::string body, bool paged) {
    server_.Get(pattern, [this, body = std::move(body), paged](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        tokens_.push_back(request.get_header_value("X-Plex-Token"));
      }
      const bool later = paged && request.has_param("X-Plex-Container-Start") &&
                         request.get_param_value("X-Plex-Container-Start") != "0";
      response.set_content(later ? std::string(R"({"MediaContainer":{"size":0,"Metadata":[]}})") : body, "application/json");
    });
  }

  httplib::Server server_;
  std::thread serving_;
  mutable std::mutex mutex_;
  std::vector<std::string> tokens_;
};

}  // namespace kestrova::testing
