// The built page as a user meets it, in Debian's Chromium: the document, the window titles per
// screen, the theme's colours, and screenshots of Home in both themes (written to
// page/test-results/ for a person to look at).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { ok, openPage, shots } from "./browser.mjs";

const answers = {
  get_settings: ok({
    ui: { general: { theme: "dark" } },
    auth: { plexToken: "SECRET-1" },
    pathMappings: [{ server_id: "127.0.0.1", plex_root: "/data/tv", local_root: "/mnt/tv" }],
  }),
  save_settings: ok(null),
  "shell:window.set_title": ok(null),
  plex_discover: ok([{ name: "Plex (127.0.0.1)", address: "http://127.0.0.1:32400", machineIdentifier: null, owned: null }]),
  secure_save_token: ok(null),
  secure_get_token: ok("SECRET-1"),
  list_libraries: ok([
    { key: "1", type: "movie", title: "Films", roots: ["/data/movies"] },
    { key: "2", type: "show", title: "Series", roots: ["/data/tv"] },
  ]),
  fetch_tv_shows: ok({ MediaContainer: { Directory: [{ ratingKey: "77", title: "The Expanse" }] } }),
  generate_mappings_checksum_cmd: ok("sum"),
  load_show_mapping_cache: ok(null),
  save_show_mapping_cache: ok(null),
  fetch_show_episodes: ok({ MediaContainer: { Metadata: [] } }),
};

let browser;
let page;
let logs;

before(async () => {
  browser = await openPage(answers);
  ({ page, logs } = browser);
  await page.locator('[data-native-status="answered"]').waitFor();
  // Nothing but the rendered screen paints content, so the first contentful paint is its time.
  const painted = await page.evaluate(() => performance.getEntriesByName("first-contentful-paint")[0]?.startTime);
  const script = await page.evaluate(() => performance.getEntriesByName("kestrova:first-script")[0]?.startTime);
  console.log(`measure: navigation to the page's first script ${script?.toFixed(0)} ms, to the first rendered screen ${painted?.toFixed(0)} ms`);
});

after(async () => {
  await browser?.close();
});

const titles = () => page.evaluate(() => window.__calls.filter((c) => c.cmd === "shell:window.set_title").map((c) => c.args.title));
const accent = () => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--accent-color").trim());

test("the document: language, title, the one root, and Home's window title", async () => {
  const documentFacts = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    title: document.title,
    roots: document.querySelectorAll("#root").length,
  }));
  assert.deepEqual(documentFacts, { lang: "en", title: "Kestrova", roots: 1 });
  assert.deepEqual(await titles(), ["Kestrova — Home"]);
  assert.ok(!logs.some((line) => line.includes("SECRET-1")), "no console line shows the access token");
});

test("Home in both themes: the accent colour follows the theme button", async () => {
  await page.waitForTimeout(2800); // the logo's drawing is done
  assert.equal(await page.evaluate(() => document.documentElement.className), "dark");
  assert.equal(await accent(), "#06b6d4");
  await page.screenshot({ path: join(shots, "home-dark.png") });
  await page.getByRole("button", { name: "Switch to the light theme" }).click();
  assert.equal(await page.evaluate(() => document.documentElement.className), "light");
  assert.equal(await accent(), "#d88900");
  await page.waitForTimeout(300); // the colours' fade
  await page.screenshot({ path: join(shots, "home-light.png") });
  const saved = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "save_settings" && c.args.settings.ui).map((c) => c.args.settings.ui.general.theme));
  assert.deepEqual(saved, ["light"]);
});

test("\"system\" follows the emulated colour scheme live", async () => {
  const system = { ...answers, get_settings: ok({ ui: { general: { theme: "system" } } }) };
  const other = await openPage(system, { colorScheme: "light" });
  try {
    const className = () => other.page.evaluate(() => document.documentElement.className);
    await other.page.locator('[data-native-status="answered"]').waitFor();
    assert.equal(await className(), "light");
    await other.page.emulateMedia({ colorScheme: "dark" });
    await other.page.waitForFunction(() => document.documentElement.className === "dark");
    await other.page.emulateMedia({ colorScheme: "light" });
    await other.page.waitForFunction(() => document.documentElement.className === "light");
  } finally {
    await other.close();
  }
});

test("each screen sets its window title", async () => {
  await page.getByRole("button", { name: "Logout" }).waitFor();
  await page.getByRole("radio", { name: /Plex \(127\.0\.0\.1\)/ }).check();
  await page.getByRole("button", { name: "Continue" }).click();
  await page.getByText("Series").waitFor();
  await page.screenshot({ path: join(shots, "libraries-light.png") });
  await page.getByTestId("library-card").filter({ hasText: /^Series/ }).getByRole("button", { name: "Open" }).click();
  await page.getByRole("button", { name: "The Expanse" }).click();
  await page.getByTestId("preview-scope").waitFor();
  await page.getByRole("button", { name: "Settings" }).click();
  await page.getByRole("dialog", { name: "Settings" }).waitFor();
  await page.screenshot({ path: join(shots, "preview-settings-light.png") });
  assert.deepEqual(await titles(), [
    "Kestrova — Home",
    "Kestrova — Libraries",
    "Kestrova — Shows",
    "Kestrova — Preview",
  ]);
});
