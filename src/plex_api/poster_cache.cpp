/*
 * Turns a server image path into a data URL, served from a disk cache of one file per image when
 * possible, and otherwise fetched by trying each candidate URL until one answers with a real
 * image. Cache names come from name_piece, which keeps only ASCII letters, digits and "_", so
 * server-given text cannot form a path separator. Each image has two names: one built from the
 * rating key, shared by every path of one item, and one built from the whole server address and
 * path. A hit under the second name is copied to the preferred name, and fresh downloads are
 * written under the preferred name only.
 */
#include "plex_api/poster_cache.h"

#include <filesystem>

#include "core/base64.h"
#include "core/file_io.h"
#include "core/http_client.h"
#include "core/url_text.h"
#include "platform/folders.h"
#include "platform/os_name.h"
#include "plex_api/request_basics.h"

namespace kestrova::plex {
namespace {

constexpr std::string_view kMetadataPrefix = "/library/metadata/";
constexpr std::string_view kDataUrlPrefix = "data:image/jpeg;base64,";
constexpr std::string_view kNotAnImageText = "Image request failed: the answer is not a JPEG, PNG or WebP image";

bool is_ascii_alnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Letters, digits and "_" stay; every other character (all bytes of a multibyte one) becomes one "_".
std::string name_piece(std::string_view text) {
  // Example: "café" is the bytes c a f 0xC3 0xA9; 0xC3 writes "_" and marks the start of a
  // multibyte character, then 0xA9 is skipped, giving "caf_". A continuation byte outside such a
  // character becomes its own "_".
  std::string out;
  bool in_multibyte = false;
  for (unsigned char c : text) {
    if (is_ascii_alnum(c) || c == '_') {
      out += static_cast<char>(c);
      in_multibyte = false;
    } else if ((c & 0xC0) == 0x80 && in_multibyte) {
      continue;  // the rest of a character already written as "_"
    } else {
      out += '_';
      in_multibyte = c >= 0xC0;
    }
  }
  return out;
}

std::optional<std::string_view> rating_key_of(std::string_view image_path) {
  // Example: "/library/metadata/42/thumb/9" gives "42", and "/library/metadata/42" also gives "42"
  // because find returns npos. "/library/metadata/" gives an empty key, which callers must check.
  if (!image_path.starts_with(kMetadataPrefix)) return std::nullopt;
  std::string_view rest = image_path.substr(kMetadataPrefix.size());
  return rest.substr(0, rest.find('/'));
}

bool starts_with_bytes(std::string_view data, std::string_view magic) { return data.starts_with(magic); }

bool is_image(const http::Response& response) {
  auto type = response.header("Content-Type");
  // The media type prefix is compared case-insensitively, and the body must also begin with one of
  // the known image signatures, so a mislabelled page fails one check or the other.
  if (!type || type->size() < 6) return false;
  std::string lower;
  for (char c : type->substr(0, 6)) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower != "image/") return false;
  const std::string& b = response.body;
  return starts_with_bytes(b, "\xFF\xD8\xFF") || starts_with_bytes(b, "\x89PNG\r\n\x1A\n") ||
         (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP");
}

http::Headers image_request_headers(const std::optional<std::string>& token) {
  http::Headers headers = {
      {"X-Plex-Client-Identifier", std::string(kProduct)},
      {"X-Plex-Product", std::string(kProduct)},
      {"X-Plex-Version", std::string(kHeaderVersion)},
      {"X-Plex-Device-Name", std::string(kProduct)},
      {"X-Plex-Device", std::string(kProduct)},
      {"X-Plex-Platform", std::string(kOsName)},
      {"X-Plex-Platform-Version", std::string(kHeaderVersion)},
      {"Accept", "image/*"},
  };
  // Here the token goes in a header; image_url_candidates also appends it to the query.
  if (token) headers.push_back({"X-Plex-Token", *token});
  return headers;
}

std::string data_url(std::string_view bytes) { return std::string(kDataUrlPrefix) + base64_encode(bytes); }

// Stores the image under the cache name; the bytes go to a temporary file that is renamed into
// place, so a reader never sees half an image. Failures are not the user's concern.
void store(const std::string& folder, const std::string& path, std::string_view bytes) {
  // Both failures are ignored: a missing cache entry only means the next call fetches again.
  if (!make_folder_tree(folder, 0755)) return;
  (void)replace_file_contents(path, bytes, 0644);
}

}  // namespace

std::string server_cache_key(std::string_view server_url) {
  while (server_url.starts_with("http://")) server_url.remove_prefix(7);
  while (server_url.starts_with("https://")) server_url.remove_prefix(8);
  server_url = server_url.substr(0, server_url.find('/'));
  server_url = server_url.substr(0, server_url.find(':'));
  return name_piece(server_url);
}

CacheNames thumbnail_cache_names(std::string_view server_url, std::string_view image_path) {
  std::string path_name = name_piece(server_url) + "_" + name_piece(image_path);
  auto rating_key = rating_key_of(image_path);
  // An empty rating key falls back to the path name for both names.
  if (rating_key && !rating_key->empty()) {
    return {server_cache_key(server_url) + "_rk_" + name_piece(*rating_key), path_name};
  }
  return {path_name, path_name};
}

std::vector<std::string> image_url_candidates(std::string_view server_url, std::string_view image_path,
                                              const std::optional<std::string>& token) {
  // Leading slashes are dropped, so joining with base + "/" never gives a double slash.
  std::string_view relative = image_path;
  while (relative.starts_with('/')) relative.remove_prefix(1);
  auto rating_key = rating_key_of(image_path);
  std::optional<std::string> transcoded;
  // The transcoder candidate is built only for metadata paths that contain "/thumb/". It always
  // asks for thumb 0 of the item, whatever thumb the path named.
  if (rating_key && image_path.find("/thumb/") != std::string_view::npos) {
    std::string inner = std::string(kMetadataPrefix) + std::string(*rating_key) + "/thumb/0";
    // The token is encoded inside the inner path too, so the server reads it back exactly.
    if (token) inner += "?X-Plex-Token=" + percent_encode(*token);
    transcoded = "/photo/:/transcode?width=300&height=450&url=" + percent_encode(inner);
  }
  auto with_token = [&token](std::string url) {
    // The transcoder path already holds "?", so the token is joined with "&" there and with "?" on
    // a plain path.
    if (token) url += (url.find('?') == std::string::npos ? "?X-Plex-Token=" : "&X-Plex-Token=") + percent_encode(*token);
    return url;
  };
  std::vector<std::string> urls;
  // Candidates are ordered per base: the direct path, then its transcoder form, and only then the
  // next scheme.
  for (const auto& base : base_url_candidates(server_url)) {
    urls.push_back(with_token(base + "/" + std::string(relative)));
    if (transcoded) urls.push_back(with_token(base + *transcoded));
  }
  return urls;
}

Result<std::string> fetch_plex_image(std::string_view server_url, std::string_view image_path,
                                     const std::optional<std::string>& token, const ImageSettings& settings) {
  // Rejected before any cache name is built or any file is read.
  if (image_path.find('\0') != std::string_view::npos) return fail("Invalid image path: it contains a NUL byte");
  const CacheNames names = thumbnail_cache_names(server_url, image_path);
  std::optional<std::string> folder;
  // Without a local data folder, nothing is read from or written to disk, and every call fetches.
  if (auto local = local_data_folder()) folder = *local + "/kestrova/thumbnails";
  const std::string preferred = folder ? *folder + "/" + names.preferred + ".jpg" : "";
  if (folder) {
    if (auto cached = read_whole_file(preferred)) return data_url(*cached);
    if (auto cached = read_whole_file(*folder + "/" + names.second + ".jpg")) {
      std::error_code ec;
      // Copies a hit under the second name to the preferred name, so the next call finds it in one
      // read. If the existence check itself fails, nothing is written.
      if (!std::filesystem::exists(preferred, ec) && !ec) store(*folder, preferred, *cached);
      return data_url(*cached);
    }
  }

  std::string last_failure = "Failed to fetch image: no address to try";
  for (const auto& url : image_url_candidates(server_url, image_path, token)) {
    http::Request request;
    request.url = url;
    request.headers = image_request_headers(token);
    request.timeout = settings.timeout;
    request.ca_file = settings.ca_file;
    auto answer = http::perform(request);
    if (!answer) {
      // A failure that still carries a 2xx status came after the server answered, so no other
      // candidate is tried.
      if (answer.error().status >= 200 && answer.error().status <= 299) {
        return fail("Failed to read image data: " + answer.error().text);
      }
      last_failure = "Failed to fetch image: " + answer.error().text;
      continue;
    }
    if (answer->status < 200 || answer->status > 299) {
      last_failure = "Image request failed with status: " + http::status_text(answer->status);
      continue;
    }
    if (!is_image(*answer)) {  // an error page answered with 200 must not become a poster for good
      last_failure = std::string(kNotAnImageText);
      continue;
    }
    // Written under the preferred name only; the second name is only ever read.
    if (folder) store(*folder, preferred, answer->body);
    return data_url(answer->body);
  }
  // Only the last candidate's failure is reported.
  return fail(last_failure);
}

}  // namespace kestrova::plex
