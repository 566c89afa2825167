// Clicks that leave the page (target "_blank", or Ctrl/Shift held) with a web, mail or phone
// address go to the user's browser; everything else stays with the page.
(() => {
  "use strict";
  const ipc = window.__kestrova_ipc;
  if (!ipc) return;
  const outside = new Set(["http:", "https:", "mailto:", "tel:"]);
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((node) => node instanceof HTMLAnchorElement);
    if (!anchor || !anchor.href) return;
    if (!(anchor.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    let url;
    try { url = new URL(anchor.href); } catch { return; }
    if (!outside.has(url.protocol)) return;
    event.preventDefault();
    ipc.call("shell:opener.open_url", { url: url.href }).catch((e) => console.error(e));
  });
})();
