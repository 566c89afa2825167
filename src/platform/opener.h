#pragma once
// The opener facility: opens an address with the user's default program and reveals a file in
// the file manager. With link routing on, its page script sends clicks on links that leave the
// page ("_blank" target, or Ctrl/Shift held) to the user's browser instead.
#include <memory>
#include <string_view>

#include "core/result.h"
#include "platform/window.h"

namespace kestrova::platform {

struct OpenerOptions {
  bool route_links = true;
};

std::unique_ptr<Facility> make_opener_facility(OpenerOptions options);

// Opens an address in the user's default program; never through a shell.
Result<void> open_url(std::string_view url);

}  // namespace kestrova::platform
