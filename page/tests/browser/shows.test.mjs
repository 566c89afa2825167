// The shows screen in Debian's Chromium, against a recorded fake of the native side that answers
// episode and poster requests after 50 ms each: the time to a listed page of 20 new shows
// (printed, not asserted), cards with and without posters, unmapped cards, the pager, "Building
// cache…", and a title that looks like markup shown as the text it is. Screenshots land in
// page/test-results/ for a person to look at.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { continueToLibraries, ok, openPage, shots, signedInAnswers } from "./browser.mjs";

const markup = "<img src=x onerror=alert(1)>";
const names = ["The Expanse", "Andor", "Dark", markup, "Severance", "Slow Horses", "Shōgun", "Fallout", "Silo", "Foundation"];
const showsOf = (count) =>
  Array.from({ length: count }, (_, i) => ({
    ratingKey: `s${i + 1}`,
    title: i < names.length ? names[i] : `Show ${i + 1}`,
    year: 2000 + i,
    studio: i % 3 === 0 ? "Blue Lantern" : undefined,
    Genre: [{ tag: i % 2 ? "Drama" : "Science Fiction" }],
    // Every other show has a poster on the server; one thumb names another host.
    thumb: i === 5 ? "@x.example/p" : i % 2 === 0 ? `/library/metadata/s${i + 1}/thumb/1` : undefined,
  }));
const episodeIn = (folder) => ok({ MediaContainer: { Metadata: [{ Media: [{ Part: [{ file: `${folder}/e01.mkv` }] }] }] } });

const answers = {
  get_settings: ok({
    ui: { general: { theme: "dark" } },
    pathMappings: [{ server_id: "m-1", plex_root: "/data/tv", local_root: "/mnt/nas/tv" }],
  }),
  ...signedInAnswers("SECRET-SHOWS"),
  list_libraries: ok([{ key: "2", type: "show", title: "Series", roots: ["/data/tv"] }]),
  fetch_tv_shows: ok({ MediaContainer: { Directory: showsOf(20) } }),
  generate_mappings_checksum_cmd: ok("sum-1"),
  load_show_mapping_cache: ok(null),
  save_show_mapping_cache: ok(null),
  fetch_show_episodes: episodeIn("/data/tv/show"),
  fetch_plex_image: ok(null),
};

let browser;
let page;
let logs;

before(async () => {
  browser = await openPage(answers);
  ({ page, logs } = browser);
  await continueToLibraries(page, /Living Room/);
  await page.getByText("Series").waitFor();
  // A real JPEG for the poster answer, drawn in the page itself.
  await page.evaluate(() => {
    const canvas = document.createElement("canvas");
    canvas.width = 64;
    canvas.height = 96;
    const context = canvas.getContext("2d");
    const gradient = context.createLinearGradient(0, 0, 64, 96);
    gradient.addColorStop(0, "#0e7490");
    gradient.addColorStop(1, "#7c2d12");
    context.fillStyle = gradient;
    context.fillRect(0, 0, 64, 96);
    window.__answers.fetch_plex_image = { ok: true, value: canvas.toDataURL("image/jpeg") };
    window.__delays = { fetch_show_episodes: 50, fetch_plex_image: 50 };
    window.alert = () => {
      window.__alerted = true;
    };
  });
});

after(async () => {
  await browser?.close();
});

const calls = (name) => page.evaluate((cmd) => window.__calls.filter((c) => c.cmd === cmd).map((c) => c.args), name);

test("20 new shows: the building cache, then the cards; the time to the listed page is printed", async () => {
  const opened = Date.now();
  await page.getByTestId("library-card").filter({ hasText: /^Series/ }).getByRole("button", { name: "Open" }).click();
  await page.getByText("Building cache…").waitFor();
  await page.screenshot({ path: join(shots, "shows-building.png") });
  await page.getByText("Page 1 / 1").waitFor();
  console.log(`measure: opening the shows screen to a listed page of 20 new shows (50 ms per episode and poster request): ${Date.now() - opened} ms`);
  assert.equal(await page.getByTestId("show-card").count(), 20);
  assert.equal((await calls("fetch_show_episodes")).length, 20);
  // Posters only for thumbs on the server; the signed-in token goes with them.
  const posters = await calls("fetch_plex_image");
  assert.equal(posters.length, 10);
  assert.ok(posters.every((args) => args.imagePath.startsWith("/") && args.token === "SECRET-SHOWS"));
  assert.equal(await page.getByRole("img", { name: "The Expanse poster" }).count(), 1);
  assert.ok(!logs.some((line) => line.includes("SECRET-SHOWS")), "no console line shows the access token");
  await page.screenshot({ path: join(shots, "shows-cards.png"), fullPage: true });
});

test("a title that looks like markup is shown as text and runs nothing", async () => {
  await page.getByText(markup, { exact: true }).waitFor();
  assert.equal(await page.evaluate(() => document.querySelectorAll("img[src='x']").length), 0);
  assert.equal(await page.evaluate(() => window.__alerted === true), false);
});

test("Refresh with five more shows outside the folders: unmapped cards on page 2 of the pager", async () => {
  await page.evaluate(
    ({ shows, unmapped }) => {
      window.__answers.fetch_tv_shows = { ok: true, value: { MediaContainer: { Directory: shows } } };
      window.__answers.fetch_show_episodes = unmapped;
      window.__delays = {};
    },
    { shows: showsOf(25), unmapped: episodeIn("/elsewhere/show") },
  );
  await page.getByRole("button", { name: "Refresh" }).click();
  await page.getByText("Page 1 / 2").waitFor();
  await page.getByRole("button", { name: "Next" }).click();
  await page.getByText("Page 2 / 2").waitFor();
  assert.equal(await page.getByTestId("show-card").count(), 5);
  assert.equal(await page.locator('[data-unmapped="true"]').count(), 5);
  await page.screenshot({ path: join(shots, "shows-unmapped-pager.png"), fullPage: true });
});
