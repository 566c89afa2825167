// The shell's own page scripts under the built page in a real browser (Debian's Chromium).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { openPage } from "./browser.mjs";

let browser;
let page;

before(async () => {
  browser = await openPage({
    get_settings: { ok: true, value: {} },
    "shell:dialog.confirm": { ok: true, value: false },
  });
  page = browser.page;
});

after(async () => {
  await browser?.close();
});

test("confirm gives a promise of the native answer; alert sends its text and returns at once", async () => {
  const result = await page.evaluate(async () => {
    window.__calls.length = 0;
    const pending = window.confirm("Discard changes?");
    const alerted = window.alert(42);
    return {
      isPromise: pending instanceof Promise,
      truthyUnawaited: Boolean(pending),
      answer: await pending,
      alerted: alerted === undefined,
      calls: window.__calls,
    };
  });
  assert.deepEqual(result, {
    isPromise: true,
    truthyUnawaited: true,
    answer: false,
    alerted: true,
    calls: [
      { cmd: "shell:dialog.confirm", args: { message: "Discard changes?" } },
      { cmd: "shell:dialog.message", args: { message: "42" } },
    ],
  });
});

test("a failed call rejects with the error text itself", async () => {
  const error = await page.evaluate(() => window.__kestrova_ipc.call("nope", {}).catch((e) => e));
  assert.equal(error, "Command nope not found");
});

test("events arrive as data: quotes, backslashes and </script> stay intact", async () => {
  const payload = { text: 'a "quoted" \\ back </script><!-- \u2028' };
  const received = await page.evaluate((text) => {
    return new Promise((resolve) => {
      const stop = window.__kestrova_ipc.onEvent((name, value) => {
        stop();
        resolve({ name, value });
      });
      window.__kestrova_deliver("scan_progress", text);
    });
  }, JSON.stringify(payload));
  assert.deepEqual(received, { name: "scan_progress", value: payload });
});

test("links that leave the page go to the opener; others stay with the page", async () => {
  const cases = [
    { href: "https://example.test/a", target: "_blank", routed: true },
    { href: "https://example.test/b", routed: false },
    { href: "https://example.test/c", ctrlKey: true, routed: true },
    { href: "http://example.test/d", shiftKey: true, routed: true },
    { href: "mailto:someone@example.test", target: "_blank", routed: true },
    { href: "tel:+4930123", target: "_blank", routed: true },
    { href: "file:///etc/passwd", target: "_blank", routed: false },
    { href: "https://example.test/e", target: "_blank", metaKey: true, routed: false },
    { href: "https://example.test/f", target: "_blank", altKey: true, routed: false },
    { href: "https://example.test/g", target: "_blank", pageHandles: true, routed: false },
    { href: "https://example.test/h", target: "_blank", fromChild: true, routed: true },
  ];
  const outcomes = await page.evaluate((cases) => {
    const results = [];
    // Registered after the shell's listener, so it sees what that listener decided; then keeps
    // the test page where it is.
    const observe = (event) => {
      results.push(event.defaultPrevented);
      event.preventDefault();
    };
    window.addEventListener("click", observe);
    for (const c of cases) {
      window.__calls.length = 0;
      const anchor = document.createElement("a");
      anchor.href = c.href;
      if (c.target) anchor.target = c.target;
      const inner = document.createElement("span");
      inner.textContent = "link";
      anchor.appendChild(inner);
      if (c.pageHandles) anchor.addEventListener("click", (e) => e.preventDefault());
      document.body.appendChild(anchor);
      (c.fromChild ? inner : anchor).dispatchEvent(
        new MouseEvent("click", { bubbles: true, cancelable: true, composed: true, button: 0,
                                  ctrlKey: !!c.ctrlKey, shiftKey: !!c.shiftKey, metaKey: !!c.metaKey, altKey: !!c.altKey }));
      anchor.remove();
      const opened = window.__calls.filter((call) => call.cmd === "shell:opener.open_url").map((call) => call.args.url);
      results[results.length - 1] = { prevented: results[results.length - 1], opened };
    }
    window.removeEventListener("click", observe);
    return results;
  }, cases);
  cases.forEach((c, i) => {
    const expected = c.routed ? { prevented: true, opened: [new URL(c.href).href] } : { prevented: !!c.pageHandles, opened: [] };
    assert.deepEqual(outcomes[i], expected, JSON.stringify(c));
  });
});
