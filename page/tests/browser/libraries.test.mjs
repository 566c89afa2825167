// Library selection and the path-mapping dialog in Debian's Chromium, against a recorded fake of
// the native side: both badges with the server card, the dialog's test badges, and library data
// shown as the text it is. Screenshots land in page/test-results/ for a person to look at.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { continueToLibraries, ok, openPage, shots, signedInAnswers } from "./browser.mjs";

const answers = {
  get_settings: ok({
    ui: { general: { theme: "dark" } },
    pathMappings: [{ server_id: "m-1", plex_root: "/data/movies", local_root: "/mnt/nas/movies" }],
  }),
  ...signedInAnswers("SECRET-LIB", "http://10.0.0.2:32400"),
  list_libraries: ok([
    { key: "1", type: "movie", title: "Films", roots: ["/data/movies"] },
    { key: "2", type: "show", title: "Series", roots: ["/data/tv", "/data/anime"] },
    { key: "3", type: "artist", title: "<i>x</i>", roots: ["/data/music"] },
  ]),
};

let browser;
let page;
let logs;

before(async () => {
  browser = await openPage(answers);
  ({ page, logs } = browser);
  await continueToLibraries(page, /Living Room/);
  await page.getByText("Series").waitFor();
});

after(async () => {
  await browser?.close();
});

const cardBadges = () =>
  page.getByTestId("library-card").evaluateAll((cards) =>
    cards.map((card) => [card.querySelector("span")?.textContent, card.textContent.includes("Needs Mapping") ? "Needs Mapping" : "Mapped"]),
  );

test("the libraries with both badges and the server card; a title of markup stays text", async () => {
  assert.deepEqual(await cardBadges(), [
    ["Films", "Mapped"],
    ["Series", "Needs Mapping"],
    ["<i>x</i>", "Needs Mapping"],
  ]);
  assert.equal(await page.locator("main i").count(), 0);
  await page.getByLabel("Server").hover();
  await page.getByRole("tooltip").waitFor();
  assert.equal(await page.getByRole("tooltip").textContent(), "Server: Living Room (http://10.0.0.2:32400)");
  await page.screenshot({ path: join(shots, "libraries-badges.png") });
  const sent = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "list_libraries").map((c) => c.args));
  assert.deepEqual(sent, [{ server: "http://10.0.0.2:32400", token: "SECRET-LIB" }]);
  assert.ok(!logs.some((line) => line.includes("SECRET-LIB")), "no console line shows the access token");
});

test("the dialog: OK, Missing and Read-only after tests; Save writes the whole list and drops each library's cache", async () => {
  await page.evaluate(() => {
    window.__answers.invalidate_show_mapping_cache = { ok: true, value: null };
    const results = {
      "/data/movies": { ok: true, exists: true, writable: true, details: "Folder exists and is writable" },
      "/data/tv": { ok: false, exists: false, writable: false, details: "local_root does not exist" },
      "/data/anime": { ok: false, exists: true, writable: false, details: "Folder is not writable" },
    };
    // The fake answers by command; the test's answer depends on the root it is asked about.
    const post = window.webkit.messageHandlers.kestrova.postMessage;
    window.webkit.messageHandlers.kestrova.postMessage = (text) => {
      const call = JSON.parse(text);
      if (call.cmd === "test_mapping") {
        window.__calls.push(call);
        return Promise.resolve(JSON.stringify({ ok: true, value: results[call.args.plexRoot] }));
      }
      return post(text);
    };
  });
  await page.getByRole("button", { name: "Map Paths" }).click();
  const dialog = page.getByRole("dialog", { name: "Map Plex Paths" });
  const field = (root) => dialog.getByRole("textbox", { name: `Local path for ${root}` });
  await page.waitForFunction(() => document.querySelector('input[aria-label="Local path for /data/movies"]')?.value === "/mnt/nas/movies");
  await field("/data/tv").fill("/mnt/nas/tv");
  await field("/data/anime").fill("/mnt/ro/anime");
  for (const root of ["/data/movies", "/data/tv", "/data/anime"]) {
    await dialog.locator("tr").filter({ has: page.getByLabel(`Local path for ${root}`) }).getByRole("button", { name: "Test" }).click();
  }
  for (const text of ["OK", "Missing", "Read-only"]) await dialog.getByText(text, { exact: true }).waitFor();
  await dialog.getByText("local_root does not exist").waitFor();
  await page.screenshot({ path: join(shots, "libraries-mapping-dialog.png") });
  await dialog.getByRole("button", { name: "Save" }).click();
  await dialog.waitFor({ state: "detached" });
  const saved = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "save_settings" && c.args.settings.pathMappings).map((c) => c.args.settings.pathMappings));
  assert.deepEqual(saved, [
    [
      { server_id: "m-1", plex_root: "/data/movies", local_root: "/mnt/nas/movies" },
      { server_id: "m-1", plex_root: "/data/tv", local_root: "/mnt/nas/tv" },
      { server_id: "m-1", plex_root: "/data/anime", local_root: "/mnt/ro/anime" },
    ],
  ]);
  const invalidated = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "invalidate_show_mapping_cache").map((c) => c.args.libraryId));
  assert.deepEqual(invalidated, ["1", "2", "3"]);
});
