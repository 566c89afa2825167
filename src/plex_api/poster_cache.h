#pragma once
// Artwork of a media server as a data URL the page can show at once, from a disk cache of one
// file per image under the local application-data folder ("kestrova/thumbnails"). A cached image
// is answered without a request; a missing one is fetched (direct path, then the server's photo
// transcoder for item thumbnails), cached and answered. Only real images are cached.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace kestrova::plex {

// The host part of the server address as a name piece: scheme, path and port dropped, then
// every character that is not an ASCII letter or digit becomes one "_".
std::string server_cache_key(std::string_view server_url);

// The two cache file names of an image: `preferred` is server key + "_rk_" + rating key for an
// image under "/library/metadata/<key>/", else the path name; `second` is always the path name
// (the server address and the image path with every character other than ASCII letters, digits
// and "_" made "_", joined by "_"). Names hold nothing else, so no server-given key can point
// outside the cache folder.
struct CacheNames {
  std::string preferred;
  std::string second;
};
CacheNames thumbnail_cache_names(std::string_view server_url, std::string_view image_path);

// The URLs tried in order: for each base address the direct path, and for an item thumbnail
// ("/library/metadata/<key>/…/thumb/…") the transcoder's 300×450 rendering of it, each with
// "X-Plex-Token=" + the percent-encoded token appended when there is a token (the transcoder's
// inner path carries it too). An address given with "https://" is tried over https only.
std::vector<std::string> image_url_candidates(std::string_view server_url, std::string_view image_path,
                                              const std::optional<std::string>& token);

struct ImageSettings {
  std::chrono::milliseconds timeout{30'000};  // a silent server cannot hold a worker forever
  std::string ca_file;                        // tests only
};

// "data:image/jpeg;base64," + the image bytes. Failures: "Failed to fetch image: " + the client's
// text, "Image request failed with status: <code> <reason>", "Image request failed: the answer is
// not a JPEG, PNG or WebP image", "Failed to read image data: " + text, each the last candidate's;
// "Invalid image path: it contains a NUL byte" before anything else.
Result<std::string> fetch_plex_image(std::string_view server_url, std::string_view image_path,
                                     const std::optional<std::string>& token, const ImageSettings& settings = {});

}  // namespace kestrova::plex
