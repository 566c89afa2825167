#pragma once
// The application context: identity, the window, the embedded page, what the page may ask of
// the shell, and the window icon. Built once at start-up, before any window exists.
#include <cstdint>
#include <span>

#include "platform/app_context.h"

namespace kestrova::app {

platform::AppContext generated_context();

// Made at build time from page/dist by the asset embedder.
std::span<const platform::EmbeddedAsset> embedded_page_assets();
std::span<const std::uint8_t> embedded_window_icon_png();

}  // namespace kestrova::app
