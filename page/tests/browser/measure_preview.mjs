// Measures, in Debian's Chromium on the built page, a recomputation of the preview's rows for a
// movie library of 2,000 and of 10,000 files: the naming pass with its native calls (the
// "kestrova:preview-recompute" measure) and the time from "Reload" until the last row is on
// screen. The stand-in native side works as the window's does: in another process, one command at a
// time, each answering 0 or 0.5 ms after the previous one ended, each answer reaching the page in a
// task of its own (see `nativeSide`).
// With 10,000 rows it also measures the grid: the time from a click until the next frame is drawn,
// for changing the page, toggling a row, selecting a page and "Skip Reds" (median of five).
// With "edit", settings edits at 1,000 and 10,000 rows instead (see `measureEdits`).
// Run: npm run build && node tests/browser/measure_preview.mjs [grid | edit]
import { join } from "node:path";
import { continueToLibraries, ok, openPage, shots, signedInAnswers } from "./browser.mjs";

const elements = (count) =>
  Array.from({ length: count }, (_, i) => ({
    ratingKey: `r${i}`,
    title: `Film ${i}`,
    year: 1950 + (i % 70),
    Media: [{ Part: [{ file: i % 2 ? `/data/movies/Film ${i}/Film.${i}.Extended.mkv` : `/data/movies/Film.${i}.mkv` }] }],
  }));

/**
 * The naming commands answered as the window answers them, run inside the page. The window's
 * native side runs its commands in its own process, one at a time: each answers `work` ms after
 * the previous one ended (or after its call, when the side was idle), and each answer comes back
 * to the page as a message of its own, so in a task of its own. Waiting costs the page's thread
 * nothing but one watcher's look at the clock per turn of its event loop (a message, not a timer,
 * which browsers hold back 4 ms when nested). The answers' text is made when they are delivered.
 */
function nativeSide(work) {
  const turns = [];
  let next = 0;
  let busyUntil = 0;
  const watcher = new MessageChannel();
  // One answer at most per look: the window delivers each reply as a task of its own.
  watcher.port1.onmessage = () => {
    if (next < turns.length && turns[next].until <= performance.now()) {
      const turn = turns[next];
      turns[next++] = null;
      turn.deliver();
    }
    if (next < turns.length) watcher.port2.postMessage(null);
    else turns.length = next = 0;
  };
  const answerInTurn = (make) => {
    busyUntil = Math.max(performance.now(), busyUntil) + work;
    return new Promise((resolve) => {
      turns.push({ until: busyUntil, deliver: () => resolve(make()) });
      if (turns.length - next === 1) watcher.port2.postMessage(null);
    });
  };
  const ok = (value) => ({ ok: true, value });
  window.__answers.sanitize_filename_cmd = ({ filename }) => answerInTurn(() => ok(filename.replace(/[<>:"/\\|?*]/g, "")));
  window.__answers.compute_movie_destinations = ({ request }) =>
    answerInTurn(() => ok(request.items.map((item) => ({ rating_key: item.rating_key, proposed: `${item.title} (${item.year})/${item.base_name}` }))));
  window.__answers.preview_video_renames = () =>
    answerInTurn(() => ok({ video_operations: [], subtitle_operations: [], warnings: [], blocking_errors: [] }));
}

async function measure(count, nativeMs, mode = "all") {
  const browser = await openPage({
    get_settings: ok({
      ui: { general: { theme: "dark", pagination: { defaultMovieLimit: count } } },
      pathMappings: [{ server_id: "m-1", plex_root: "/data/movies", local_root: "/mnt/movies" }],
    }),
    ...signedInAnswers("T"),
    list_libraries: ok([{ key: "1", type: "movie", title: "Films", roots: ["/data/movies"] }]),
    fetch_library_content: ok({ MediaContainer: { offset: 0, size: count, Metadata: elements(count) } }),
  });
  const { page } = browser;
  try {
    await page.locator('[data-native-status="answered"]').waitFor();
    await page.evaluate(nativeSide, nativeMs);
    await continueToLibraries(page, /Living Room/);
    await page.getByTestId("library-card").filter({ hasText: /^Films/ }).getByRole("button", { name: "Open" }).click();
    // The grid shows a page of rows; all of them are named once the count says so.
    const last = page.getByLabel(`${count} movies loaded`);
    await last.waitFor({ timeout: 600_000 });

    const before = await page.evaluate(() => window.__calls.length);
    await page.evaluate(() => performance.clearMeasures("kestrova:preview-recompute"));
    const started = Date.now();
    await page.getByRole("button", { name: "Reload" }).click();
    await page.waitForFunction(() => performance.getEntriesByName("kestrova:preview-recompute").length > 0, null, { timeout: 600_000 });
    await last.waitFor();
    const shown = Date.now() - started;
    const recompute = await page.evaluate(() => performance.getEntriesByName("kestrova:preview-recompute")[0].duration);
    const calls = await page.evaluate((from) => {
      const counts = {};
      for (const call of window.__calls.slice(from)) counts[call.cmd] = (counts[call.cmd] ?? 0) + 1;
      return counts;
    }, before);
    const perRow = Object.entries(calls)
      .filter(([name]) => !name.startsWith("fetch_"))
      .map(([name, n]) => `${(n / count).toFixed(3)} ${name}`)
      .join(", ");
    console.log(
      `measure: ${count} movie rows, native ${nativeMs} ms a call: recomputation ${recompute.toFixed(0)} ms, ` +
        `Reload to the last row on screen ${shown} ms; native calls per row: ${perRow}`,
    );
    if (count === 10_000 && nativeMs === 0 && mode !== "edit") await measureGrid(page, count);
    if (mode === "edit") await measureEdits(page, count, nativeMs);
  } finally {
    await browser.close();
  }
}

/** Click to drawn frame, measured inside the page: the click, the change seen, two frames. */
async function measureGrid(page, count) {
  const times = await page.evaluate(async () => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const until = async (done) => {
      while (!done()) await new Promise((resolve) => setTimeout(resolve, 0));
    };
    const button = (name) => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === name);
    const firstId = () => document.querySelector("[data-testid=preview-row]").dataset.id;
    const switches = () => [...document.querySelectorAll("[data-testid=preview-row] [role=switch]")];
    const checked = () => switches().filter((s) => s.getAttribute("aria-checked") === "true").length;
    const timed = async (act, done) => {
      const started = performance.now();
      act();
      await until(done);
      await frame();
      return performance.now() - started;
    };
    const runs = { "change page": [], "toggle a row": [], "select a page": [], "Skip Reds": [] };
    const box = () => document.querySelector('[aria-label="Select or deselect all rows on this page"]');
    for (let i = 0; i < 5; i++) {
      const before = firstId();
      runs["change page"].push(await timed(() => button(i % 2 ? "Prev" : "Next").click(), () => firstId() !== before));
      runs["toggle a row"].push(await timed(() => switches()[0].click(), () => checked() === 1));
      switches()[0].click();
      await until(() => checked() === 0);
      runs["select a page"].push(await timed(() => box().click(), () => checked() === switches().length));
      box().click();
      await until(() => checked() === 0);
    }
    // "Skip Reds" selects every row (none is red here); the page box then clears this page only.
    for (let i = 0; i < 5; i++) {
      runs["Skip Reds"].push(await timed(() => button("Skip Reds").click(), () => checked() === switches().length));
      box().click();
      await until(() => checked() === 0);
    }
    const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
    return Object.fromEntries(Object.entries(runs).map(([name, list]) => [name, median(list)]));
  });
  const line = Object.entries(times)
    .map(([name, ms]) => `${name} ${ms.toFixed(1)} ms`)
    .join(", ");
  console.log(`measure: grid with ${count} rows, click to drawn frame (median of 5): ${line}`);
}

/**
 * Settings edits, as a user makes them: the movie template changed in the preview's own field, back
 * and forth five times. For each, the naming pass (from its start once the settings are still, to
 * every row named, paired with the last subtitle preview's findings and duplicates marked), the
 * time into the pass when the fresh preview confirmed them, and the longest the page's thread was
 * held meanwhile:
 * the longest task Chromium reports and the longest gap between two frames. A screenshot after the
 * last edit goes to test-results.
 */
async function measureEdits(page, count, nativeMs) {
  const field = page.getByLabel("Movie template");
  const templates = [await field.inputValue(), "{title} - {year}{ext}"];
  const runs = [];
  for (let i = 1; i <= 5; i++) {
    const template = templates[i % 2];
    await page.evaluate(() => {
      performance.clearMeasures("kestrova:preview-recompute");
      performance.clearMeasures("kestrova:preview-named");
      window.__held = { task: 0, frame: 0, done: false };
      const observer = new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.__held.task = Math.max(window.__held.task, entry.duration);
      });
      observer.observe({ entryTypes: ["longtask"] });
      window.__held.observer = observer;
      let last = performance.now();
      const frame = (now) => {
        window.__held.frame = Math.max(window.__held.frame, now - last);
        last = now;
        if (!window.__held.done) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    const callsBefore = await page.evaluate(() => window.__calls.length);
    const edited = Date.now();
    await field.fill(template);
    await page.waitForFunction(() => performance.getEntriesByName("kestrova:preview-recompute").length > 0, null, { timeout: 600_000 });
    const afterEdit = Date.now() - edited;
    // Two more frames, so a task that ended the pass is counted.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const run = await page.evaluate((from) => {
      window.__held.done = true;
      window.__held.observer.disconnect();
      const [entry] = performance.getEntriesByName("kestrova:preview-recompute");
      const named = performance.getEntriesByName("kestrova:preview-named")[0] ?? entry;
      const names = window.__calls.slice(from).filter((call) => call.cmd === "sanitize_filename_cmd").length;
      return { pass: named.duration, checked: entry.duration, rows: named.detail?.rows, task: window.__held.task, frame: window.__held.frame, names };
    }, callsBefore);
    runs.push({ ...run, afterEdit });
  }
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  console.log(
    `measure: ${count} movie rows, native ${nativeMs} ms a call, a settings edit (median of 5): naming pass ` +
      `${median(runs.map((r) => r.pass)).toFixed(0)} ms (the fresh preview's confirmation ${median(runs.map((r) => r.checked)).toFixed(0)} ms into it), ` +
      `edit to the confirmation ${median(runs.map((r) => r.afterEdit))} ms ` +
      `(the settings settle 300 ms first); longest task ${Math.max(...runs.map((r) => r.task)).toFixed(0)} ms, ` +
      `longest gap between frames ${Math.max(...runs.map((r) => r.frame)).toFixed(0)} ms (median edit ${median(runs.map((r) => r.frame)).toFixed(0)} ms); ` +
      `longest task of each edit in turn: ${runs.map((r) => r.task.toFixed(0)).join(", ")} ms`,
  );
  for (const [i, run] of runs.entries()) {
    console.log(
      `  edit ${i + 1}: naming pass ${run.pass.toFixed(0)} ms (confirmed ${run.checked.toFixed(0)} ms into it), edit to the confirmation ${run.afterEdit} ms, ` +
        `${run.names} names sent to the sanitiser; longest task ${run.task.toFixed(0)} ms, longest gap between frames ${run.frame.toFixed(0)} ms`,
    );
  }
  await page.screenshot({ path: join(shots, `preview-after-settings-edit-${count}.png`) });
}

// "node measure_preview.mjs grid" measures only the grid with 10,000 rows; "edit", settings edits
// at 1,000 and 10,000 rows.
if (process.argv[2] === "grid") {
  await measure(10_000, 0);
} else if (process.argv[2] === "edit") {
  for (const count of [1_000, 10_000]) {
    for (const nativeMs of [0, 0.5]) await measure(count, nativeMs, "edit");
  }
} else {
  for (const count of [2_000, 10_000]) {
    for (const nativeMs of [0, 0.5]) await measure(count, nativeMs);
  }
}
