// Every text a user reads must stand out from what it is drawn on: WCAG AA contrast (4.5:1, 3:1
// for large text), checked by axe-core in Debian's Chromium over each screen, dialog and banner,
// in both themes. A dialog is checked on its own: the screen behind it is dimmed on purpose.
// Screenshots of Home's banners and the Owner badge land in page/test-results/.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import axe from "axe-core";
import { continueToLibraries, ok, openPage, shots, signedInAnswers } from "./browser.mjs";

const fail = (error) => ({ ok: false, error });
const servers = [
  { name: "Living Room", address: "http://127.0.0.1:32400", machineIdentifier: "m-1", owned: true },
  { name: "Attic NAS", address: "http://127.0.0.2:32400", machineIdentifier: "m-2", owned: null },
];
// Films: green rows, a yellow one (a file that is no video), a red one (two films on one path)
// and an unmatched one (outside the library folder).
const fileOf = (i) => (i === 3 ? "/data/movies/Film 3/Film.3.txt" : i === 4 ? "/elsewhere/Film.4.mkv" : `/data/movies/Film ${i}/Film.${i}.mkv`);
const movie = (i) => ({
  ratingKey: String(i),
  title: i === 5 || i === 6 ? "Twin" : `Film ${i}`,
  year: i === 5 || i === 6 ? 2010 : 2000 + i,
  studio: "Blue Lantern",
  summary: "A film.",
  Media: [{ Part: [{ file: fileOf(i) }] }],
});
const movies = Array.from({ length: 6 }, (_, k) => movie(k + 1));

const answersIn = (theme) => ({
  get_settings: ok({
    ui: { general: { theme } },
    pathMappings: [
      { server_id: "m-1", plex_root: "/data/movies", local_root: "/mnt/movies" },
      { server_id: "m-1", plex_root: "/data/tv", local_root: "/mnt/tv" },
    ],
  }),
  ...signedInAnswers(null),
  plex_discover: ok(servers),
  plex_login: fail("Failed to open browser: no browser here"),
  plex_login_status: ok({ status: "pending", token: null }),
  "shell:dialog.message": ok(null),
  "shell:dialog.confirm": ok(true),
  list_libraries: ok([
    { key: "1", type: "movie", title: "Films", roots: ["/data/movies"] },
    { key: "2", type: "show", title: "Series", roots: ["/data/tv"] },
    { key: "3", type: "artist", title: "Music", roots: ["/data/music"] },
  ]),
  fetch_tv_shows: ok({ MediaContainer: { Directory: [{ ratingKey: "77", title: "The Expanse", year: 2015 }] } }),
  generate_mappings_checksum_cmd: ok("sum"),
  load_show_mapping_cache: ok(null),
  save_show_mapping_cache: ok(null),
  fetch_show_episodes: ok({ MediaContainer: { Metadata: [{ Media: [{ Part: [{ file: "/elsewhere/The Expanse/e01.mkv" }] }] }] } }),
  fetch_plex_image: fail("error sending request"),
  fetch_library_content: ok({ MediaContainer: { offset: 0, size: movies.length, Metadata: movies } }),
  plex_scan_subnet: ok([
    { ip: "127.0.0.1", address: "http://127.0.0.1:32400", reachable: true, is_plex: true, name: "Living Room", details: null },
    { ip: "127.0.0.7", address: "http://127.0.0.7:32400", reachable: true, is_plex: false, name: null, details: "HTTP 404 from /identity" },
    { ip: "127.0.0.8", address: "http://127.0.0.8:32400", reachable: false, is_plex: false, name: null, details: null },
  ]),
});

/** The contrast failures of `scope` (a locator), one line each: where, and what axe measured. */
async function contrastFailures(page, scope) {
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(axe.source);
  return scope.evaluate(async (element) => {
    const result = await window.axe.run(element, { runOnly: { type: "rule", values: ["color-contrast"] }, resultTypes: ["violations"] });
    return result.violations.flatMap((rule) =>
      rule.nodes.map((node) => `${node.target.join(" ")} "${node.html.slice(0, 80)}": ${node.any.map((check) => check.message).join("; ")}`),
    );
  });
}

async function walk(theme) {
  const browser = await openPage(answersIn(theme));
  const { page } = browser;
  const failures = [];
  const checked = [];
  const dialog = (name, role = "dialog") => page.getByRole(role, name === undefined ? {} : { name });
  /** Checks the window, or only `scope` (the dialog on top). */
  const check = async (where, scope = page.locator("body")) => {
    await scope.waitFor();
    await page.waitForTimeout(350); // fades and colour transitions are over
    checked.push(where);
    for (const line of await contrastFailures(page, scope)) failures.push(`${where}: ${line}`);
  };
  const answer = (name, value) => page.evaluate(([n, v]) => (window.__answers[n] = v), [name, value]);
  try {
    await page.locator('[data-native-status="answered"]').waitFor();
    await page.getByText("Living Room").waitFor();
    await page.waitForTimeout(2800); // the logo is drawn

    // Home: the red error box, the Owner badge, then the cyan and the yellow banners, then signed in.
    await page.getByRole("button", { name: "Login" }).click();
    await page.getByText("Failed to open browser: no browser here").waitFor();
    await check("Home with the error box");
    await page.screenshot({ path: join(shots, `contrast-home-error-${theme}.png`) });
    await answer("plex_login", ok({ status: "pending", code: "ABCD", client_id: "c", auth_url: "https://example.invalid/auth" }));
    await page.getByRole("button", { name: "Login" }).click();
    await page.getByText("Plex login opened in your browser. Finish sign-in to continue…").waitFor();
    await check("Home while the sign-in waits");
    await page.screenshot({ path: join(shots, `contrast-home-pending-${theme}.png`) });
    await answer("plex_login_status", ok({ status: "expired", token: null }));
    await page.getByText("Login session expired. Try again.").waitFor();
    await check("Home after the sign-in expired");
    await page.screenshot({ path: join(shots, `contrast-home-expired-${theme}.png`) });
    await answer("plex_login_status", ok({ status: "authorized", token: "SECRET-CONTRAST" }));
    await page.getByRole("button", { name: "Login" }).click();
    await page.getByRole("button", { name: "Logout" }).waitFor();
    await check("Home signed in, with the Owner badge and the check marks");
    await page.getByText("Owner", { exact: true }).screenshot({ path: join(shots, `contrast-owner-badge-${theme}.png`) });
    await page.evaluate(() => (window.__delays = { plex_discover: 4000 }));
    await page.getByRole("button", { name: "Discover" }).click();
    await page.getByTestId("discovering-layer").waitFor();
    await check("Home while discovering", page.getByTestId("discovering-layer"));
    await page.getByTestId("discovering-layer").getByRole("button", { name: "Cancel" }).click();
    await page.evaluate(() => (window.__delays = {}));
    await page.getByRole("button", { name: "Advanced Scan" }).first().click();
    await check("the scan's options", dialog("Advanced Scan"));
    await page.getByRole("dialog", { name: "Advanced Scan" }).getByRole("button", { name: "OK" }).click();
    await page.getByRole("dialog", { name: "Advanced scan" }).getByRole("table").waitFor();
    await check("the scan's results", dialog("Advanced scan"));
    await page.getByRole("dialog", { name: "Advanced scan" }).getByRole("button", { name: "Close" }).click();

    // Libraries: a mapped and an unmapped library, the server's tooltip, the path-mapping dialog.
    await page.getByRole("radio", { name: /Living Room/ }).check();
    await page.getByRole("button", { name: "Continue" }).click();
    await page.getByText("Series").waitFor();
    await check("Libraries");
    await page.getByRole("button", { name: "Map Paths" }).click();
    await check("the path-mapping dialog", dialog("Map Plex Paths"));
    await page.getByRole("dialog", { name: "Map Plex Paths" }).getByRole("button", { name: "Close" }).click();

    // Shows: an unmapped show.
    await page.getByTestId("library-card").filter({ hasText: /^Series/ }).getByRole("button", { name: "Open" }).click();
    await page.getByRole("button", { name: "The Expanse" }).waitFor();
    await check("Shows");
    await page.getByRole("button", { name: "Back" }).click();

    // The preview: green, yellow, red and unmatched rows, the hover card, and each dialog.
    await page.getByTestId("library-card").filter({ hasText: /^Films/ }).getByRole("button", { name: "Open" }).click();
    await page.getByTestId("preview-row").nth(5).waitFor();
    const statuses = await page.getByTestId("preview-row").evaluateAll((rows) => rows.map((row) => row.dataset.status));
    for (const status of ["good", "warning", "error", "unmatched"]) assert.ok(statuses.includes(status), `a ${status} row in ${statuses}`);
    await check("the preview");
    await page.screenshot({ path: join(shots, `contrast-preview-${theme}.png`) });
    await page.locator('[data-testid="preview-row"][data-id="1"]').getByTestId("current-path").hover();
    await check("the row's hover card", dialog(undefined, "tooltip"));
    // A dialog opened while the pointer rests on a row closes the row's card (here from the keyboard).
    await page.getByRole("button", { name: "Show available template fields" }).focus();
    await page.keyboard.press("Enter");
    await check("the template field reference", dialog("Template Field Reference"));
    assert.equal(await page.getByTestId("metadata-card").count(), 0, "the card closes when the field reference opens");
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Template Field Reference" }).getByRole("button", { name: "Close" }).click().catch(() => {});
    await page.locator('[data-testid="preview-row"][data-id="1"]').getByRole("button", { name: "Edit metadata" }).click();
    await check("Edit Metadata", dialog("Edit Metadata"));
    await page.getByRole("dialog", { name: "Edit Metadata" }).getByRole("button", { name: "Cancel" }).click();
    await answer("apply_video_renames", ok({
      success: false,
      operations_applied: 1,
      operations_failed: 1,
      rollback_log_path: "/logs/rollback_1.json",
      errors: ["Failed to rename /mnt/movies/Film 2/Film.2.mkv: Source file does not exist"],
    }));
    await page.evaluate(() => (window.__delays = { apply_video_renames: 1500 }));
    await page.locator('[data-testid="preview-row"][data-id="1"]').getByRole("switch").click();
    await page.locator('[data-testid="preview-row"][data-id="2"]').getByRole("switch").click();
    await page.locator('[data-testid="preview-row"][data-id="3"]').getByTestId("current-path").hover();
    await page.getByTestId("metadata-card").waitFor();
    await page.getByRole("button", { name: "Proceed" }).focus();
    await page.keyboard.press("Enter");
    await check("the run in progress", dialog(/Applying/));
    await check("the rename summary", dialog("Rename summary"));
    assert.equal(await page.getByTestId("metadata-card").count(), 0, "the card closes when the summary opens");
    await page.getByRole("dialog", { name: "Rename summary" }).getByRole("button", { name: "Close" }).click();
    await page.evaluate(() => (window.__delays = {}));
    await page.getByRole("button", { name: "↶ Undo" }).click();
    await check("the undo question", dialog(/Undo/));
    await page.getByRole("dialog", { name: /Undo/ }).getByRole("button", { name: "Cancel" }).click();

    // The settings overlay's five tabs and its two dialogs.
    await page.getByRole("button", { name: "Settings" }).click();
    for (const tab of ["General", "Movies", "TV Shows", "Music", "Misc"]) {
      await page.getByRole("tab", { name: tab }).click();
      await check(`the settings' ${tab} tab`, dialog("Settings"));
    }
    await page.getByRole("button", { name: "Reset Cache" }).click();
    await check("the settings' reset question", dialog(undefined, "alertdialog"));
    await page.getByRole("alertdialog").getByRole("button", { name: "Cancel" }).click();
    await page.getByRole("tab", { name: "Movies" }).click();
    await page.getByRole("button", { name: "Configure" }).click();
    await check("the edition parsers", dialog("Edition Parser Settings"));
    await page.getByRole("switch", { name: "IMAX Edition" }).click();
    await page.keyboard.press("Escape");
    await check("the unsaved-changes question", dialog("Unsaved Changes", "alertdialog"));
    await page.getByRole("button", { name: "Close Without Saving" }).click();
  } finally {
    await browser.close();
  }
  return { failures, checked };
}

for (const theme of ["dark", "light"]) {
  test(`every text meets AA contrast in the ${theme} theme: Home's banners, Libraries, Shows, the preview, the settings and each dialog`, async () => {
    const { failures, checked } = await walk(theme);
    assert.ok(checked.length >= 25, `checked ${checked.length} places`);
    assert.deepEqual(failures, []);
  });
}
