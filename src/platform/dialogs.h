#pragma once
// The dialog facility: native folder and file pickers, message box and confirmation box.
// Its page script replaces `alert` (shows the box, does not wait) and `confirm` (returns a promise).
#include <memory>

#include "platform/window.h"

namespace kestrova::platform {

std::unique_ptr<Facility> make_dialog_facility();

}  // namespace kestrova::platform
