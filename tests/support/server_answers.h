#pragma once
// What the media-server tests share: the recorded server answers, an answer that never
// completes, the first line of a recorded request, the error log's lines and the identification
// headers as they go out.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/folders.h"
#include "support/raw_http_server.h"
#include "support/test_support.h"

namespace kestrova::testing {

// The connection closes before the promised body: the client gets no answer.
inline CannedAnswer broken_answer() { return {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"}; }

inline std::string request_line(const std::string& request) { return request.substr(0, request.find("\r\n")); }

inline std::vector<nlohmann::json> error_log_lines() {
  return read_json_lines(std::filesystem::path(logs_directory()) / "error.log");
}

// The nine identification header lines, each ending in CR LF.
inline std::string identification_lines(const std::string& client_id) {
  return "X-Plex-Client-Identifier: " + client_id +
         "\r\n"
         "X-Plex-Product: Kestrova\r\n"
         "X-Plex-Version: 1.0.0\r\n"
         "X-Plex-Device-Name: Kestrova\r\n"
         "X-Plex-Device: Kestrova\r\n"
         "X-Plex-Platform: linux\r\n"
         "X-Plex-Platform-Version: 1.0.0\r\n"
         "X-Plex-Provides: controller\r\n"
         "Accept: application/json\r\n";
}

}  // namespace kestrova::testing
