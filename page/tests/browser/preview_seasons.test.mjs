// A show's episodes in the preview grid, in Debian's Chromium: episodes of one season offer the
// season selector with "View all seasons", which also lists the episodes without a season; the
// episode card. Screenshots land in page/test-results/.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { continueToLibraries, ok, openPage, shots, signedInAnswers } from "./browser.mjs";

const episode = (key, name, index) => ({
  ratingKey: key,
  title: `Episode ${key}`,
  grandparentTitle: "The Expanse",
  parentTitle: "Season 5",
  parentIndex: 5,
  index,
  year: 2020,
  Media: [{ Part: [{ file: `/data/tv/The Expanse/${name}` }] }],
});
// The last one's file name and the server both leave its season open.
const episodes = [
  episode("e1", "The.Expanse.S05E01.mkv", 1),
  episode("e2", "The.Expanse.S05E02.mkv", 2),
  { ...episode("x1", "Behind the Scenes.mkv", 3), parentIndex: undefined, parentTitle: undefined },
];

const answers = {
  get_settings: ok({
    ui: { general: { theme: "dark" } },
    pathMappings: [{ server_id: "m-1", plex_root: "/data/tv", local_root: "/mnt/tv" }],
  }),
  ...signedInAnswers("SECRET-SEASONS"),
  list_libraries: ok([{ key: "2", type: "show", title: "Series", roots: ["/data/tv"] }]),
  fetch_tv_shows: ok({ MediaContainer: { Directory: [{ ratingKey: "77", title: "The Expanse" }] } }),
  generate_mappings_checksum_cmd: ok("sum"),
  load_show_mapping_cache: ok(null),
  save_show_mapping_cache: ok(null),
  fetch_show_episodes: ok({ MediaContainer: { offset: 0, size: 3, Metadata: episodes } }),
  preview_video_renames: ok({ video_operations: [], subtitle_operations: [], warnings: [], blocking_errors: [] }),
  fetch_plex_image: { ok: false, error: "error sending request" },
};

let browser;
let page;

before(async () => {
  browser = await openPage(answers);
  ({ page } = browser);
  await page.locator('[data-native-status="answered"]').waitFor();
  await page.evaluate(() => {
    window.__answers.sanitize_filename_cmd = ({ filename }) => ({ ok: true, value: filename });
  });
  await continueToLibraries(page, /Living Room/);
  await page.getByTestId("library-card").filter({ hasText: /^Series/ }).getByRole("button", { name: "Open" }).click();
  await page.getByRole("button", { name: "The Expanse" }).click();
});

after(async () => {
  await browser?.close();
});

const rowIds = () => page.getByTestId("preview-row").evaluateAll((rows) => rows.map((row) => row.dataset.id));

test("one season: the selector shows it first; View all seasons lists the episodes without a season too", async () => {
  const season = page.getByLabel("Season", { exact: true });
  await season.waitFor();
  await page.getByText("Season:", { exact: true }).waitFor();
  assert.deepEqual(await season.locator("option").allTextContents(), ["Season 5", "View all seasons"]);
  assert.equal(await season.inputValue(), "5");
  await page.getByTestId("preview-row").nth(1).waitFor();
  assert.deepEqual(await rowIds(), ["e1", "e2"]);
  await season.selectOption("all");
  await page.getByTestId("preview-row").nth(2).waitFor();
  assert.deepEqual(await rowIds(), ["e1", "e2", "x1"]);
  assert.equal(await season.inputValue(), "all");
  await page.getByLabel("3 episodes loaded").waitFor();
});

test("the episode card", async () => {
  await page.locator('[data-testid="preview-row"][data-id="e2"] [data-testid="current-path"]').hover();
  const card = page.getByTestId("metadata-card");
  await card.getByRole("heading", { name: "The Expanse - Episode e2" }).waitFor();
  assert.deepEqual(await card.locator("p").allTextContents(), ["Show: The Expanse", "Episode: S05E02", "Year: 2020", "Season: Season 5"]);
  await card.getByText("Poster").waitFor();
  await page.screenshot({ path: join(shots, "preview-card-episode.png") });
});
