// Replaces the page's alert (shows the box, returns at once) and confirm (a promise of yes or no).
(() => {
  "use strict";
  const ipc = window.__kestrova_ipc;
  if (!ipc) return;
  const text = (message) => (message === undefined ? "" : String(message));
  window.alert = function alert(message) {
    ipc.call("shell:dialog.message", { message: text(message) }).catch(() => {});
  };
  window.confirm = async function confirm(message) {
    return (await ipc.call("shell:dialog.confirm", { message: text(message) })) === true;
  };
})();
