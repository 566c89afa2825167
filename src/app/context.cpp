#include "app/context.h"

#include "core/app_identity.h"

namespace kestrova::app {

platform::AppContext generated_context() {
  platform::AppContext context;
  context.identity = {"kestrova", kAppVersion, kAppIdentifier};
  context.window = {.label = "main",
                    .title = "kestrova",
                    .page = "index.html",
                    .width = 1300,
                    .height = 800,
                    .min_width = 1300,
                    .min_height = 600};
  context.assets = embedded_page_assets();
  context.window_icon_png = embedded_window_icon_png();
  // Only what the page uses; every other shell operation is refused.
  context.capability = {
      .window_pattern = "main",
      .operations = {"shell:event.listen", "shell:event.unlisten", "shell:dialog.open", "shell:dialog.save",
                     "shell:dialog.message", "shell:dialog.confirm", "shell:opener.reveal_item",
                     "shell:opener.open_url", "shell:window.set_title"},
      .url_patterns = {"mailto:*", "tel:*", "http://*", "https://*"},
  };
  // The page loads nothing from elsewhere: its own files, and images also as data: addresses.
  context.content_security_policy =
      "default-src 'self'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self' data:; "
      "font-src 'self'; object-src 'none'; base-uri 'self'; form-action 'self'; frame-ancestors 'none'";
  return context;
}

}  // namespace kestrova::app
