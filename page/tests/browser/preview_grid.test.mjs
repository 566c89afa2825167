// The preview grid, its toolbar and the apply step in Debian's Chromium, against a recorded fake
// of the native side: the pager and filters, "Skip Reds" with a search, the season selector,
// Proceed with exactly the rows on view and their subtitles, the reload after an answered apply,
// the reports of apply, clean-up and undo, the snapshot, Edit Metadata, the hover card and its
// late poster. Screenshots land in page/test-results/ for a person to look at.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { continueToLibraries, ok, openPage, shots, signedInAnswers } from "./browser.mjs";

const markup = "<b>x</b>";
const longSummary = "S".repeat(150) + "T";
const titleOf = (i) =>
  ({ 3: "Tiger One", 4: "Tiger Two", 8: markup, 13: "Tiger Twin", 14: "Tiger Twin" })[i] ?? `Film ${i}`;
const fileOf = (i) =>
  i === 6 ? "/data/movies/Film 6/Film.6.txt" : i === 7 ? "/elsewhere/Film.7.mkv" : `/data/movies/Film ${i}/Film.${i}.mkv`;
const movie = (i) => ({
  ratingKey: String(i),
  title: titleOf(i),
  year: i === 13 || i === 14 ? 2010 : 2000 + i,
  studio: "Blue Lantern",
  contentRating: "PG",
  tagline: i === 20 ? "A tagline" : undefined,
  summary: i === 20 ? longSummary : i === 21 ? longSummary.slice(0, 150) : undefined,
  thumb: `/library/metadata/${i}/thumb/1`,
  Genre: [{ tag: "Drama" }],
  Media: [{ Part: [{ file: fileOf(i) }] }],
});
const range = (from, to) => Array.from({ length: to - from + 1 }, (_, k) => movie(from + k));
const track = { ratingKey: "t1", title: "Song", grandparentTitle: "Artist", parentTitle: "Album", index: 3, parentIndex: 1, year: 1999, Media: [{ Part: [{ file: "/data/music/Artist/Album/03 Song.flac" }] }] };

const answers = {
  get_settings: ok({
    ui: { general: { theme: "dark" } },
    pathMappings: [
      { server_id: "m-1", plex_root: "/data/movies", local_root: "/mnt/movies" },
      { server_id: "m-1", plex_root: "/data/music", local_root: "/mnt/music" },
    ],
  }),
  ...signedInAnswers("SECRET-GRID"),
  "shell:dialog.message": ok(null),
  "shell:dialog.confirm": ok(true),
  list_libraries: ok([
    { key: "1", type: "movie", title: "Films", roots: ["/data/movies"] },
    { key: "3", type: "artist", title: "Music", roots: ["/data/music"] },
  ]),
};

let browser;
let page;
let logs;

before(async () => {
  browser = await openPage(answers);
  ({ page, logs } = browser);
  await page.locator('[data-native-status="answered"]').waitFor();
  await page.evaluate(
    ({ first, more, track }) => {
      const jpeg = (colour) => {
        const canvas = document.createElement("canvas");
        canvas.width = 32;
        canvas.height = 48;
        const context = canvas.getContext("2d");
        context.fillStyle = colour;
        context.fillRect(0, 0, 32, 48);
        return canvas.toDataURL("image/jpeg");
      };
      window.__posters = { 20: jpeg("#b91c1c"), 21: jpeg("#15803d") };
      window.__posterDelay = {};
      window.__pages = [first, ...more];
      window.__answers.sanitize_filename_cmd = ({ filename }) => ({ ok: true, value: filename });
      window.__answers.compute_movie_destinations = ({ request }) => ({
        ok: true,
        value: request.items.map((item) => ({ rating_key: item.rating_key, proposed: `${item.title} (${item.year})/${item.base_name}` })),
      });
      window.__answers.fetch_library_content = ({ libraryKey, start }) => {
        if (libraryKey === "3") return { ok: true, value: { MediaContainer: { offset: 0, size: 1, Metadata: [track] } } };
        const pages = window.__pages;
        let at = 0;
        let index = 0;
        while (index < pages.length && at < start) at += pages[index++].length;
        const metadata = pages[index] ?? [];
        return { ok: true, value: { MediaContainer: { offset: start, size: metadata.length, Metadata: metadata } } };
      };
      window.__answers.preview_video_renames = ({ request }) => ({
        ok: true,
        value: {
          video_operations: [],
          warnings: [],
          blocking_errors: [],
          subtitle_operations: request.scope
            .filter((path) => path.endsWith("/Film.11.mkv"))
            .flatMap((path) => [
              { operation_type: "rename", original_path: path.replace("/data", "/mnt").replace(".mkv", ".en.srt"), new_path: "", backup_path: null, operation_id: "s1" },
              { operation_type: "convert", original_path: path.replace("/data", "/mnt").replace(".mkv", ".de.srt"), new_path: "", backup_path: null, operation_id: "s2" },
            ]),
        },
      });
      window.__answers.search_content = ({ query }) => ({
        ok: true,
        value: {
          MediaContainer: {
            Hub: query === "tiger"
              ? [{ sectionId: 1, Metadata: [{ ratingKey: "90", title: "Tiger Hit", year: 2020, Media: [{ Part: [{ file: "/data/movies/Tiger Hit/Tiger.Hit.mkv" }] }] }] }]
              : [],
          },
        },
      });
      window.__answers.fetch_plex_image = ({ imagePath }) => {
        const key = imagePath.split("/")[3];
        const answer = window.__posters[key] ? { ok: true, value: window.__posters[key] } : { ok: false, error: "error sending request" };
        const delay = window.__posterDelay[key] ?? 0;
        return new Promise((resolve) => setTimeout(() => resolve(answer), delay));
      };
    },
    { first: range(1, 26), more: [range(27, 30), range(31, 44)], track },
  );
  await continueToLibraries(page, /Living Room/);
  await page.getByTestId("library-card").filter({ hasText: /^Films/ }).getByRole("button", { name: "Open" }).click();
  await page.getByLabel("26 movies loaded").waitFor();
  await row("11").getByTestId("preview-subtitle").first().waitFor();
});

after(async () => {
  await browser?.close();
});

const calls = (name) => page.evaluate((cmd) => window.__calls.filter((c) => c.cmd === cmd).map((c) => c.args), name);
const messages = async () => (await calls("shell:dialog.message")).map((args) => args.message);
const row = (id) => page.locator(`[data-testid="preview-row"][data-id="${id}"]`);
const toggle = (id) => row(id).getByRole("switch").click();
const selectedIds = () =>
  page.locator('[data-testid="preview-row"]').evaluateAll((rows) =>
    rows.filter((r) => r.querySelector('[role="switch"]').getAttribute("aria-checked") === "true").map((r) => r.dataset.id),
  );
const pagerText = () => page.getByTestId("pager-text").textContent();
const search = async (text) => {
  await page.getByRole("searchbox", { name: "Search files" }).fill(text);
  // The search settles 500 ms after the last key.
  await page.waitForTimeout(700);
};
const proceed = () => page.getByRole("button", { name: "Proceed" });
const button = (name) => page.getByRole("button", { name, exact: true });

test("the grid: four statuses, subtitle lines, a title with markup as text, the duplicate flag", async () => {
  assert.equal(await row("1").getAttribute("data-status"), "good");
  assert.equal(await row("6").getAttribute("data-status"), "warning");
  assert.equal(await row("7").getAttribute("data-status"), "unmatched");
  assert.equal(await row("13").getAttribute("data-status"), "error");
  await row("13").getByText("duplicate-target").waitFor();
  await row("8").locator('[title="Status: error | Issues: invalid-chars"]').waitFor();
  assert.equal(await row("11").getByTestId("preview-subtitle").count(), 2);
  await row("11").getByTestId("preview-subtitle").filter({ hasText: "convert" }).locator('[title="Film 11 (2011)/Film 11 (2011).de.srt"]').waitFor();
  await row("8").getByTestId("preview-proposed").filter({ hasText: "<b>x</b> (2008)" }).waitFor();
  await row("8").getByTestId("current-path").hover();
  await page.getByTestId("metadata-card").getByRole("heading", { name: markup }).waitFor();
  assert.equal(await page.locator("main b, [data-testid=metadata-card] b").count(), 0);
  assert.equal(await pagerText(), "26 results • Page 1 / 2");
  await page.screenshot({ path: join(shots, "preview-grid.png") });
  await button("Next").click();
  assert.deepEqual(await page.getByTestId("preview-row").evaluateAll((rows) => rows.map((r) => r.dataset.id)), ["26"]);
  await button("Prev").click();
});

test("the pager stays while a filter leaves 3 of 30 rows; a filter that leaves two pages moves page 4 to page 2", async () => {
  await page.getByRole("button", { name: "Load more movies" }).click();
  await page.getByLabel("30 movies loaded").waitFor();
  await page.getByLabel("Status filter").selectOption("error");
  assert.equal(await pagerText(), "3 results • Page 1 / 1");
  await page.getByLabel("Status filter").selectOption("all");

  await page.getByRole("button", { name: "Load more movies" }).click();
  await page.getByLabel("44 movies loaded").waitFor();
  await page.getByLabel("Rows per page").selectOption("10");
  for (let i = 0; i < 3; i++) await button("Next").click();
  assert.equal(await pagerText(), "44 results • Page 4 / 5");
  await search("Film 1");
  assert.equal(await pagerText(), "11 results • Page 2 / 2");
  await search("");
  await page.getByLabel("Rows per page").selectOption("25");
});

test("Skip Reds with a search selects the matching loaded rows that are not red, and drops a selected hit", async () => {
  await toggle("1");
  await search("tiger");
  await row("90").waitFor();
  await toggle("90");
  assert.deepEqual((await selectedIds()).sort(), ["90"]);
  await button("Skip Reds").click();
  assert.deepEqual((await selectedIds()).sort(), ["3", "4"]);
  await search("");
  assert.deepEqual((await selectedIds()).sort(), ["3", "4"]);
});

test("Proceed sends the selected rows on view only, asks first, and after the answer reloads page one", async () => {
  await button("Reload").click();
  await page.getByLabel("26 movies loaded").waitFor();
  assert.deepEqual(await selectedIds(), []);
  await page.getByRole("button", { name: "Load more movies" }).click();
  await page.getByLabel("30 movies loaded").waitFor();
  for (const id of ["1", "2", "3", "4", "5", "6", "7", "9", "10", "11", "12", "15"]) await toggle(id);
  await button("Next").click();
  for (const id of ["26", "27", "28"]) await toggle(id);
  const loadsBefore = (await calls("fetch_library_content")).length;
  await page.evaluate(() => {
    window.__answers.apply_video_renames = { ok: true, value: { success: true, operations_applied: 3, operations_failed: 0, rollback_log_path: "/logs/rollback_1.json", errors: [] } };
    window.__delays = { apply_video_renames: 600 };
  });
  await proceed().click();
  await page.getByRole("heading", { name: "Applying renames…" }).waitFor();
  await page.getByText("Processing 3 filesystem operations (videos and subtitles).").waitFor();
  await page.screenshot({ path: join(shots, "preview-apply-overlay.png") });
  await page.getByRole("heading", { name: "Rename summary" }).waitFor();
  assert.deepEqual(await selectedIds(), [], "selection at summary");
  const checked = await page.evaluate(() => [...document.querySelectorAll("[data-testid=preview-row] [role=switch]")].filter((s) => s.getAttribute("aria-checked") === "true").length);
  assert.equal(checked, 0, "switches on at summary");

  const [asked] = (await calls("shell:dialog.confirm")).map((args) => args.message);
  assert.match(asked, /3 of 15 selected rows, on this page/);
  const [sent] = await calls("apply_video_renames");
  assert.deepEqual(sent.request.operations.map((op) => op.operation_id), ["video_26", "video_27", "video_28"]);
  assert.equal(sent.request.server_id, "m-1");
  assert.deepEqual(sent.request._settings, await page.evaluate(() => window.kestrova.settings.getCurrentSettings()));

  // The answer came: page one again, nothing selected, nothing more to send.
  await page.waitForFunction((n) => window.__calls.filter((c) => c.cmd === "fetch_library_content").length > n, loadsBefore);
  const reload = (await calls("fetch_library_content")).at(-1);
  assert.equal(reload.start, 0);
  await button("Close").click();
  await page.getByLabel("26 movies loaded").waitFor();
  assert.deepEqual(await selectedIds(), []);
  await proceed().click();
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "shell:dialog.message"));
  assert.deepEqual(await messages(), ["No items are selected to rename. Toggle at least one row on this page and try again."]);
  assert.equal((await calls("apply_video_renames")).length, 1);
});

test("a red row selected on another page disables Proceed", async () => {
  await toggle("13");
  await button("Next").click();
  assert.equal(await proceed().isDisabled(), true);
  await button("Prev").click();
  await toggle("13");
  assert.equal(await proceed().isDisabled(), false);
});

test("a row whose file is not on disk is red, says so, and keeps Proceed disabled", async () => {
  const line = "file not found on disk; has the media server rescanned since?";
  await page.evaluate(() => {
    const plain = window.__answers.preview_video_renames;
    window.__plainPreview = plain;
    window.__answers.preview_video_renames = (args) => {
      const answer = plain(args);
      return { ...answer, value: { ...answer.value, missing_files: args.request.scope.filter((path) => path.endsWith("/Film.15.mkv")) } };
    };
  });
  await button("Reload").click();
  await row("15").getByTestId("missing-file-line").waitFor();
  assert.equal(await row("15").getAttribute("data-status"), "error");
  assert.equal(await row("15").getByTestId("missing-file-line").textContent(), line);
  assert.equal(await page.getByTestId("missing-file-line").count(), 1);
  await toggle("15");
  assert.equal(await proceed().isDisabled(), true);
  await row("15").screenshot({ path: join(shots, "preview-missing-file.png") });
  await toggle("15");
  await page.evaluate(() => {
    window.__answers.preview_video_renames = window.__plainPreview;
  });
  await button("Reload").click();
  await page.waitForFunction(() => document.querySelector('[data-testid="missing-file-line"]') === null);
  assert.equal(await row("15").getAttribute("data-status"), "good");
});

test("subtitles follow their video; a partial run reports eight errors; the clean-up sends renames only", async () => {
  await toggle("11");
  await toggle("12");
  const errors = Array.from({ length: 8 }, (_, i) => `Failed to move /mnt/movies/x${i}: Permission denied (os error 13)`);
  await page.evaluate((errors) => {
    window.__delays = {};
    window.__answers.apply_video_renames = { ok: true, value: { success: false, operations_applied: 2, operations_failed: 8, rollback_log_path: "/logs/rollback_2.json", errors } };
    window.__answers.cleanup_empty_folders = { ok: true, value: { removed_directories: ["/mnt/movies/Film 11"], errors: ["e1", "e2", "e3", "e4"] } };
  }, errors);
  await proceed().click();
  await page.getByRole("heading", { name: "Rename summary" }).waitFor();
  const sent = (await calls("apply_video_renames")).at(-1).request.operations;
  assert.deepEqual(sent, [
    { operation_type: "rename", original_path: "/data/movies/Film 11/Film.11.mkv", new_path: "Film 11 (2011)/Film 11 (2011).mkv", backup_path: null, operation_id: "video_11" },
    { operation_type: "rename", original_path: "/mnt/movies/Film 11/Film.11.en.srt", new_path: "Film 11 (2011)/Film 11 (2011).en.srt", backup_path: null, operation_id: "subtitle_11_1" },
    { operation_type: "convert", original_path: "/mnt/movies/Film 11/Film.11.de.srt", new_path: "Film 11 (2011)/Film 11 (2011).de.srt", backup_path: "/mnt/movies/Film 11/Film.11.de.srt.backup", operation_id: "subtitle_11_2" },
    { operation_type: "rename", original_path: "/data/movies/Film 12/Film.12.mkv", new_path: "Film 12 (2012)/Film 12 (2012).mkv", backup_path: null, operation_id: "video_12" },
  ]);
  const report = (await messages()).at(-1);
  assert.deepEqual(report.split("\n"), [
    "Applied 2 operations, but 8 failed.",
    "",
    "Rollback log saved to: /logs/rollback_2.json",
    "",
    "Error details:",
    ...errors.slice(0, 5),
    "... and 3 more errors",
    "",
    "Check console (F12) for complete error details.",
  ]);
  const summary = page.getByRole("dialog", { name: "Rename summary" });
  await summary.getByText("Operations applied: 2").waitFor();
  await summary.getByText("Operations failed: 8").waitFor();
  await summary.getByText("/logs/rollback_2.json").waitFor();
  await button("Remove empty folders").click();
  await summary.getByText("Removed folders: 1").waitFor();
  assert.deepEqual(
    await summary.getByTestId("cleanup-result").locator("p").allTextContents(),
    ["Removed folders: 1", "• e1", "• e2", "• e3", "• …and more errors (see logs)"],
  );
  assert.deepEqual((await calls("cleanup_empty_folders")).at(-1), {
    request: { server_id: "m-1", original_paths: ["/data/movies/Film 11/Film.11.mkv", "/mnt/movies/Film 11/Film.11.en.srt", "/data/movies/Film 12/Film.12.mkv"] },
  });
  await page.screenshot({ path: join(shots, "preview-summary.png") });
  await button("Close").click();
  await page.getByLabel("26 movies loaded").waitFor();
  assert.deepEqual(await selectedIds(), []);
});

test("undo: the confirmation, a missing log, then four operations undone and a reload", async () => {
  await button("↶ Undo").click();
  const dialog = page.getByRole("dialog", { name: "Confirm Undo" });
  await dialog.getByText("This will undo the last rename operation. This action cannot be undone. Continue?").waitFor();
  await page.screenshot({ path: join(shots, "preview-undo-confirm.png") });
  await dialog.getByRole("button", { name: "Cancel" }).click();
  assert.equal(await dialog.count(), 0);
  await page.evaluate(() => {
    window.__answers.undo_last_rename = { ok: false, error: "No rollback logs found" };
  });
  await button("↶ Undo").click();
  await button("Undo Last Rename").click();
  await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === "shell:dialog.message").at(-1)?.args.message.startsWith("Failed to undo"));
  assert.equal((await messages()).at(-1), "Failed to undo renames: No rollback logs found");
  const loadsBefore = (await calls("fetch_library_content")).length;
  await page.evaluate(() => {
    window.__answers.undo_last_rename = { ok: true, value: { success: true, operations_applied: 4, operations_failed: 0, rollback_log_path: "/logs/rollback_2.json", errors: [] } };
  });
  await button("↶ Undo").click();
  await button("Undo Last Rename").click();
  await page.waitForFunction((n) => window.__calls.filter((c) => c.cmd === "fetch_library_content").length > n, loadsBefore);
  assert.equal((await messages()).at(-1), "Successfully undid 4 operations.");
});

test("the snapshot: members in order, rows on display, no token; its path in the message", async () => {
  await page.evaluate(() => {
    window.__answers.export_preview_snapshot = { ok: true, value: "/logs/preview_snapshot_1.json" };
  });
  await button("Export snapshot").click();
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "export_preview_snapshot"));
  const [{ snapshot }] = await calls("export_preview_snapshot");
  assert.deepEqual(Object.keys(snapshot), ["server", "library", "currentShow", "page", "pageSize", "statusFilter", "searchQuery", "selectedSeason", "availableSeasons", "settings", "preview"]);
  assert.deepEqual(snapshot.server, { name: "Living Room", address: "http://127.0.0.1:32400" });
  assert.equal(snapshot.preview.total_rows, 26);
  assert.deepEqual(snapshot.preview.rows[0].metadata, { type: "movie", ratingKey: "1", title: "Film 1" });
  assert.ok(!JSON.stringify(snapshot).includes("SECRET-GRID"));
  await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === "shell:dialog.message").at(-1)?.args.message.startsWith("Preview snapshot"));
  assert.equal((await messages()).at(-1), "Preview snapshot saved.\n\nPath: /logs/preview_snapshot_1.json");
});

test("Edit Metadata: only the year changed stores title and year, and the proposal follows; all empty stores nothing", async () => {
  await row("1").getByRole("button", { name: "Edit metadata" }).click();
  const dialog = page.getByRole("dialog", { name: "Edit Metadata" });
  await dialog.getByText("Film 1/Film.1.mkv").waitFor();
  assert.equal(await dialog.locator("#edit-title").inputValue(), "Film 1");
  assert.equal(await dialog.locator("#edit-year").inputValue(), "2001");
  assert.equal(await dialog.locator("#edit-edition").inputValue(), "");
  await dialog.locator("#edit-year").fill("1999");
  await page.screenshot({ path: join(shots, "preview-edit-metadata.png") });
  await dialog.getByRole("button", { name: "Save" }).click();
  await row("1").getByTestId("preview-proposed").filter({ hasText: "Film 1 (1999)/Film 1 (1999).mkv" }).waitFor();
  const stored = (await calls("save_settings")).at(-1).settings.ui.manualFixes;
  assert.equal(stored.length, 1);
  assert.deepEqual({ ...stored[0], createdAt: 0 }, { ratingKey: "1", mediaType: "movie", overrides: { title: "Film 1", year: 1999 }, createdAt: 0 });

  const saves = (await calls("save_settings")).length;
  await row("1").getByRole("button", { name: "Edit metadata" }).click();
  for (const id of ["#edit-title", "#edit-year", "#edit-edition"]) await dialog.locator(id).fill("");
  await dialog.getByRole("button", { name: "Save" }).click();
  assert.equal(await dialog.count(), 0);
  assert.equal((await calls("save_settings")).length, saves);
  await row("1").getByTestId("preview-proposed").filter({ hasText: "Film 1 (1999)" }).waitFor();
});

test("the hover card: summary cut after 150 characters, and a late poster of the previous row never shows", async () => {
  await page.evaluate(() => {
    window.__posterDelay = { 20: 300, 21: 1200 };
  });
  const card = page.getByTestId("metadata-card");
  await row("20").getByTestId("current-path").hover();
  await card.getByText("S".repeat(150) + "...").waitFor();
  // Room below row 20 for the card; none below row 21, so that card opens above it.
  const cellOf = (id) => row(id).getByTestId("current-path").boundingBox();
  assert.ok((await card.boundingBox()).y >= (await cellOf("20")).y + (await cellOf("20")).height);
  await row("21").getByTestId("current-path").hover();
  await card.getByRole("heading", { name: "Film 21" }).waitFor();
  await card.getByText("S".repeat(150), { exact: true }).waitFor();
  const above = await card.boundingBox();
  assert.ok(above.y + above.height <= (await cellOf("21")).y);
  // Film 20's poster arrives now, while the card shows Film 21: it must not appear.
  await page.waitForTimeout(500);
  assert.equal(await card.locator("img").count(), 0);
  await card.getByText("Loading...").waitFor();
  const poster = card.getByRole("img", { name: "Film 21 poster" });
  await poster.waitFor();
  assert.equal(await poster.getAttribute("src"), await page.evaluate(() => window.__posters[21]));
  await page.screenshot({ path: join(shots, "preview-card-movie.png") });
  const fetches = (await calls("fetch_plex_image")).slice(-2);
  assert.deepEqual(fetches.map((args) => args.imagePath), ["/library/metadata/20/thumb/1", "/library/metadata/21/thumb/1"]);
  assert.equal(fetches[0].token, "SECRET-GRID");
  assert.ok(logs.some((line) => line.startsWith("Fetching poster:") && line.endsWith("present")));
  assert.ok(!logs.some((line) => line.includes("SECRET-GRID")), "no console line shows the access token");
  await page.mouse.move(5, 5);
  assert.equal(await card.count(), 0);
});

test("a music library: its card with album art placeholder", async () => {
  await button("Back").click();
  await page.getByTestId("library-card").filter({ hasText: /^Music/ }).getByRole("button", { name: "Open" }).click();
  await row("t1").waitFor();
  await row("t1").getByTestId("current-path").hover();
  const card = page.getByTestId("metadata-card");
  await card.getByRole("heading", { name: "Song" }).waitFor();
  await card.getByText("Album Art").waitFor();
  assert.deepEqual(await card.locator("p").allTextContents(), ["Artist: Artist", "Album: Album", "Year: 1999", "Track: 3", "Disc: 1"]);
  await page.screenshot({ path: join(shots, "preview-card-music.png") });
});
