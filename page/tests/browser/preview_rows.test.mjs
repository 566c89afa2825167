// The preview's rows in Debian's Chromium against a recorded fake of the native side: the load
// with its exact arguments, one shared naming pass, subtitles on their rows, a title that looks
// like markup shown as text, "Load more" from the server's paging, and the server search with its
// settle time. Screenshots land in page/test-results/.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { continueToLibraries, ok, openPage, shots, signedInAnswers } from "./browser.mjs";

const markup = "<img src=x onerror=alert(1)>";
const element = (i) => ({
  ratingKey: `r${i}`,
  title: i === 2 ? markup : `Film ${i}`,
  year: 2000 + (i % 20),
  Media: [{ Part: [{ file: `/data/movies/Film ${i}/Film.${i}.mkv` }] }],
});
const page1 = [...Array.from({ length: 8 }, (_, i) => element(i)), { ratingKey: "nofile", title: "No file" }];

const answers = {
  get_settings: ok({
    ui: { general: { theme: "dark", pagination: { defaultMovieLimit: 9 } } },
    pathMappings: [{ server_id: "m-1", plex_root: "/data/movies", local_root: "/mnt/movies" }],
  }),
  ...signedInAnswers("SECRET-ROWS"),
  list_libraries: ok([{ key: "1", type: "movie", title: "Films", roots: ["/data/movies"] }]),
  fetch_library_content: ok({ MediaContainer: { offset: 0, size: 9, Metadata: page1 } }),
  search_content: ok({
    MediaContainer: {
      Hub: [
        { sectionId: 4, Metadata: [element(90)] },
        { sectionId: 1, Metadata: [element(1), element(91), { ...element(92), Media: [{ Part: [{ file: "/library/parts/92" }] }] }] },
      ],
    },
  }),
};

let browser;
let page;
let logs;

before(async () => {
  browser = await openPage(answers);
  ({ page, logs } = browser);
  await page.locator('[data-native-status="answered"]').waitFor();
  await page.evaluate(() => {
    // The naming commands: a plain sanitiser, a folder per title, and one subtitle for film 1.
    window.__answers.sanitize_filename_cmd = ({ filename }) => ({ ok: true, value: filename.replace(/[<>:"/\\|?*]/g, "") });
    window.__answers.compute_movie_destinations = ({ request }) => ({
      ok: true,
      value: request.items.map((item) => ({ rating_key: item.rating_key, proposed: `${item.title} (${item.year})/${item.base_name}` })),
    });
    window.__answers.preview_video_renames = ({ request }) => ({
      ok: true,
      value: {
        video_operations: [],
        warnings: [],
        blocking_errors: [],
        subtitle_operations: request.scope
          .filter((path) => path.endsWith("Film.1.mkv") || path.endsWith("Film.10.mkv"))
          .map((path) => ({ operation_type: "rename", original_path: path.replace(".mkv", ".en.srt"), new_path: "", backup_path: null, operation_id: "subtitle_x" })),
      },
    });
    window.alert = () => {
      window.__alerted = true;
    };
  });
  await continueToLibraries(page, /Living Room/);
  await page.getByTestId("library-card").filter({ hasText: /^Films/ }).getByRole("button", { name: "Open" }).click();
});

after(async () => {
  await browser?.close();
});

const calls = (name) => page.evaluate((cmd) => window.__calls.filter((c) => c.cmd === cmd).map((c) => c.args), name);
// A subtitle line of the grid: the old name, "→", the new name (full paths as tooltips), the type.
const subtitleLine = (from, to) =>
  page.getByTestId("preview-subtitle").filter({ has: page.locator(`[title="${to}"]`), hasText: from }).filter({ hasText: "rename" });
const rowIds = () => page.getByTestId("preview-row").evaluateAll((rows) => rows.map((row) => row.dataset.id));

test("the first page: exact arguments, one shared naming pass, subtitles on their row, markup as text", async () => {
  await page.getByTestId("preview-row").nth(7).waitFor();
  assert.deepEqual(await rowIds(), ["r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"]);
  assert.deepEqual(await calls("fetch_library_content"), [
    { server: "http://127.0.0.1:32400", libraryKey: "1", token: "SECRET-ROWS", start: 0, size: 9 },
  ]);
  const destinations = await calls("compute_movie_destinations");
  assert.equal(destinations.length, 1);
  assert.equal(destinations[0].request.items.length, 8);
  const [preview] = await calls("preview_video_renames");
  assert.deepEqual(preview.request.scope, page1.slice(0, 8).map((e) => e.Media[0].Part[0].file));
  assert.equal(preview.request.server_id, "m-1");
  assert.equal(await page.getByTestId("preview-subtitle").count(), 1);
  await subtitleLine("Film.1.en.srt", "Film 1 (2001)/Film 1 (2001).en.srt").waitFor();
  // The title is shown as the text it is, and runs nothing.
  await page.getByTestId("preview-proposed").filter({ hasText: "img src=x onerror=alert(1) (2002)" }).first().waitFor();
  assert.equal(await page.evaluate(() => document.querySelectorAll("img[src='x']").length), 0);
  assert.equal(await page.evaluate(() => window.__alerted === true), false);
  assert.ok(!logs.some((line) => line.includes("SECRET-ROWS")), "no console line shows the access token");
  await page.screenshot({ path: join(shots, "preview-rows.png"), fullPage: true });
});

test("Load more asks from the server's paging and keeps the selection", async () => {
  await page.getByTestId("preview-row").first().getByRole("switch").click();
  await page.evaluate((more) => {
    window.__answers.fetch_library_content = { ok: true, value: { MediaContainer: { offset: 9, size: 3, Metadata: more } } };
  }, [element(10), element(11), element(12)]);
  await page.getByRole("button", { name: "Load more movies" }).click();
  await page.getByTestId("preview-row").nth(10).waitFor();
  assert.deepEqual((await calls("fetch_library_content")).map((args) => args.start), [0, 9]);
  await subtitleLine("Film.10.en.srt", "Film 10 (2010)/Film 10 (2010).en.srt").waitFor();
  assert.equal(await page.getByTestId("preview-row").first().getByRole("switch").getAttribute("aria-checked"), "true");
  await page.getByLabel("11 movies loaded").waitFor();
  assert.equal(await page.locator('[data-testid="preview-row"] [role="switch"][aria-checked="true"]').count(), 1);
});

test("search: one server search after the typing settles; only this library's new files join", async () => {
  const field = page.getByRole("searchbox", { name: "Search files" });
  await field.pressSequentially("Film 9", { delay: 40 });
  await page.locator('[data-testid="preview-row"][data-id="r91"]').waitFor();
  assert.deepEqual(await calls("search_content"), [
    { server: "http://127.0.0.1:32400", query: "Film 9", sectionId: 1, limit: 50, token: "SECRET-ROWS" },
  ]);
  // No local row holds "Film 9"; the hit from section 4, the loaded r1 and the server path are dropped.
  assert.deepEqual(await rowIds(), ["r91"]);
  await page.locator('[data-testid="preview-row"][data-id="r91"] [title*="remote-search"]').waitFor();
  await page.screenshot({ path: join(shots, "preview-search.png"), fullPage: true });
});
