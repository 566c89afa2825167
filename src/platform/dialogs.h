#pragma once
// The dialog facility: native folder and file pickers, message box and confirmation box.
// Its page script replaces `alert` (shows the box, does not wait) and `confirm` (returns a promise).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

namespace kestrova::platform {

std::unique_ptr<Facility> make_dialog_facility();

// The path the save dialog answers for the one the user chose under a filter of `extensions`
// ("zip"): unchanged when its name ends in "." and one of them (letter case counts, as the page
// tests it) or when the filter takes any name (no extension, or "*"); otherwise with "." and
// the first extension added. That path, and only that one, becomes writable for the page.
std::string with_filter_extension(std::string_view path, const std::vector<std::string>& extensions);

}  // namespace kestrova::platform
