#pragma once
// The shell's own page scripts (page_scripts/*.js), added to every page load before the page's
// scripts run. Kept as plain script files so the page tests can run them in a real browser.

namespace kestrova::platform {

extern const char* const kIpcScript;           // the message channel: calls, answers, events
extern const char* const kDialogScript;        // alert and confirm through the native boxes
extern const char* const kLinkRoutingScript;   // links that leave the page go to the browser

}  // namespace kestrova::platform
