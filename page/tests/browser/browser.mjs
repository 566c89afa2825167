// Opens the built page, served from page/dist on 127.0.0.1, in Debian's Chromium, with the
// window's message channel replaced by a recording fake installed before any script runs: the
// tested bundle is the shipped one, the shell's own page scripts included. Nothing leaves the
// machine: a request for any other origin is refused.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join, extname, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
export const dist = join(here, "..", "..", "dist");
/** Where screenshots go, for a person to look at. */
export const shots = join(dist, "..", "test-results");
const shellScripts = join(here, "..", "..", "..", "src", "platform", "page_scripts");
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml" };

// Records every call in window.__calls and answers from window.__answers (JSON text, as the
// native side does); a value `{ ok, value | error }` per command name, or a function of the
// call's arguments giving one (set from the test with page.evaluate), after the delay in
// window.__delays when it names the command.
const fakeChannel = (answers) => `
  window.__calls = [];
  window.__answers = ${JSON.stringify(answers)};
  window.webkit = { messageHandlers: { kestrova: { postMessage(text) {
    const call = JSON.parse(text);
    window.__calls.push(call);
    const entry = window.__answers[call.cmd];
    const answer = typeof entry === "function"
      ? entry(call.args)
      : entry || { ok: false, error: "Command " + call.cmd + " not found" };
    // window.__delays: milliseconds before a command answers, by name (none by default).
    const delay = (window.__delays || {})[call.cmd] || 0;
    if (delay === 0) return Promise.resolve(answer).then((value) => JSON.stringify(value));
    return new Promise((resolve) => setTimeout(() => resolve(Promise.resolve(answer).then((value) => JSON.stringify(value))), delay));
  } } } };`;

/** A native answer that succeeded with `value`. */
export const ok = (value) => ({ ok: true, value });

/**
 * The answers a signed-in start needs: settings saved, the window titled, events listened to, and
 * Home finding the one server "Living Room" (machine "m-1") at `address` with `token` stored.
 */
export function signedInAnswers(token, address = "http://127.0.0.1:32400") {
  return {
    save_settings: ok(null),
    "shell:window.set_title": ok(null),
    "shell:event.listen": ok(1),
    "shell:event.unlisten": ok(null),
    plex_discover: ok([{ name: "Living Room", address, machineIdentifier: "m-1", owned: true }]),
    secure_get_token: ok(token),
    secure_save_token: ok(null),
  };
}

/**
 * A fresh browser profile showing the page; `answers` are the native side's answers by command.
 * `logs` collects the page's console lines from the start.
 */
export async function openPage(answers, { colorScheme = "dark" } = {}) {
  if (!existsSync(join(dist, "index.html"))) throw new Error("build the page first (npm run build)");
  mkdirSync(shots, { recursive: true });
  const profile = mkdtempSync(join(tmpdir(), "kestrova-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    colorScheme,
    viewport: { width: 1300, height: 800 },
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    let file = join(dist, path);
    if (path === "/" || path.includes("..") || !existsSync(file)) file = join(dist, "index.html");
    response.writeHead(200, { "content-type": types[extname(file)] || "application/octet-stream" });
    response.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  await context.route("**/*", (route) => (new URL(route.request().url()).origin === origin ? route.continue() : route.abort()));
  await context.addInitScript({ content: fakeChannel(answers) });
  for (const name of ["ipc.js", "dialogs.js", "link_routing.js"]) {
    await context.addInitScript({ content: readFileSync(join(shellScripts, name), "utf8") });
  }
  const page = context.pages()[0] || (await context.newPage());
  const logs = [];
  page.on("console", (message) => logs.push(message.text()));
  const started = Date.now();
  await page.goto(origin + "/");
  return {
    page,
    started,
    logs,
    async close() {
      await context.close();
      await new Promise((resolve) => server.close(resolve));
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** From Home, signed in, on to the libraries of the server whose radio label matches `server`. */
export async function continueToLibraries(page, server) {
  await page.getByRole("button", { name: "Logout" }).waitFor();
  await page.getByRole("radio", { name: server }).check();
  await page.getByRole("button", { name: "Continue" }).click();
}
