// Installed before any page script: the one way the page talks to the program. Arguments go
// out as JSON text; each answer comes back as JSON text {ok, value | error}. Events arrive
// through __kestrova_deliver as a name and a JSON text, both passed as data.
(() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.kestrova;
  if (!channel || window.__kestrova_ipc) return;
  const sinks = new Set();
  const call = (name, args) =>
    new Promise((resolve) => {
      resolve(channel.postMessage(JSON.stringify({ cmd: String(name), args: args === undefined ? {} : args })));
    }).then((reply) => {
      const answer = JSON.parse(reply);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  const ipc = Object.freeze({
    call,
    onEvent(sink) {
      sinks.add(sink);
      return () => { sinks.delete(sink); };
    },
  });
  const deliver = (name, text) => {
    const payload = JSON.parse(text);
    for (const sink of [...sinks]) {
      try { sink(name, payload); } catch (e) { console.error(e); }
    }
  };
  Object.defineProperty(window, "__kestrova_ipc", { value: ipc });
  Object.defineProperty(window, "__kestrova_deliver", { value: deliver });
})();
