// Every text a user reads must stand out from what it is drawn on: WCAG AA contrast (4.5:1, 3:1
// for large text), checked by axe-core in Debian's Chromium over each screen, dialog and banner,
// in both themes. A dialog is checked on its own: the screen behind it is dimmed on purpose.
// Beside the screens as drawn, every text colour the page's source writes is measured on what it
// can stand on, so a colour the themes do not re-point fails even where no screen here shows it.
// Screenshots of Home's banners, the Owner badge, the preview and the shows land in page/test-results/.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";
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
// Beside them a film in two parts (its row carries the "2 parts" badge) and one in two versions
// ("1 of 2 versions renamed").
const movies = [
  ...Array.from({ length: 6 }, (_, k) => movie(k + 1)),
  { ...movie(7), Media: [{ Part: [{ file: "/data/movies/Film 7/Film.7.cd1.mkv" }, { file: "/data/movies/Film 7/Film.7.cd2.mkv" }] }] },
  { ...movie(8), Media: [{ Part: [{ file: "/data/movies/Film 8/Film.8.1080p.mkv" }] }, { Part: [{ file: "/data/movies/Film 8/Film.8.720p.mkv" }] }] },
];
// Two shows: one unmapped, and one with genres and a studio whose episodes lie in the library,
// the first two in one file (a multi-episode row).
const shows = [
  { ratingKey: "77", title: "The Expanse", year: 2015 },
  { ratingKey: "78", title: "Dark Matter", year: 2015, studio: "Prodigy Pictures", Genre: [{ tag: "Science Fiction" }, { tag: "Drama" }] },
];
const episode = (key, index, file) => ({
  ratingKey: key,
  title: `Episode ${index}`,
  grandparentTitle: "Dark Matter",
  parentTitle: "Season 1",
  parentIndex: 1,
  index,
  year: 2015,
  Media: [{ Part: [{ file: `/data/tv/Dark Matter/Season 1/${file}` }] }],
});
const episodes = [episode("e1", 1, "Dark.Matter.S01E01-E02.mkv"), episode("e2", 2, "Dark.Matter.S01E01-E02.mkv"), episode("e3", 3, "Dark.Matter.S01E03.mkv")];
const episodesOf = { "77": [{ Media: [{ Part: [{ file: "/elsewhere/The Expanse/e01.mkv" }] }] }], "78": episodes };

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
  fetch_tv_shows: ok({ MediaContainer: { Directory: shows } }),
  generate_mappings_checksum_cmd: ok("sum"),
  load_show_mapping_cache: ok(null),
  save_show_mapping_cache: ok(null),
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
    await page.evaluate((byShow) => {
      window.__answers.fetch_show_episodes = ({ showRatingKey }) => {
        const list = byShow[showRatingKey] ?? [];
        return { ok: true, value: { MediaContainer: { offset: 0, size: list.length, Metadata: list } } };
      };
    }, episodesOf);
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
    await page.evaluate(() => (window.__delays = { plex_discover: 20000 }));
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

    // Shows: an unmapped show, and one with its genre and studio; then that show's preview with
    // its multi-episode row.
    await page.getByTestId("library-card").filter({ hasText: /^Series/ }).getByRole("button", { name: "Open" }).click();
    await page.getByText("Unmapped", { exact: true }).waitFor();
    await page.getByText("Prodigy Pictures").waitFor();
    await page.getByText("Science Fiction").waitFor();
    await check("Shows, with the Unmapped badge and a show's genre and studio");
    await page.screenshot({ path: join(shots, `contrast-shows-${theme}.png`) });
    await page.getByRole("button", { name: "Dark Matter" }).click();
    await page.getByTestId("preview-row").nth(1).waitFor();
    const proposed = await page.getByTestId("preview-proposed").allTextContents();
    assert.ok(proposed.some((name) => /S01E01-E02/.test(name)), `a multi-episode row in ${proposed}`);
    await check("a show's preview with a multi-episode row");
    await page.screenshot({ path: join(shots, `contrast-preview-episodes-${theme}.png`) });
    await page.getByRole("button", { name: "Back" }).click();
    await page.getByRole("button", { name: "Dark Matter" }).waitFor();
    await page.getByRole("button", { name: "Back" }).click();

    // The preview: green, yellow, red and unmatched rows, a film in parts and one in two versions,
    // the hover card, and each dialog.
    await page.getByTestId("library-card").filter({ hasText: /^Films/ }).getByRole("button", { name: "Open" }).click();
    await page.getByTestId("preview-row").nth(movies.length - 1).waitFor();
    await page.mouse.move(1290, 700); // the row under the pointer after the click would open its card over the rows
    const statuses = await page.getByTestId("preview-row").evaluateAll((rows) => rows.map((row) => row.dataset.status));
    for (const status of ["good", "warning", "error", "unmatched"]) assert.ok(statuses.includes(status), `a ${status} row in ${statuses}`);
    assert.equal(await page.getByTestId("preview-parts").textContent(), "2 parts");
    assert.equal(await page.getByTestId("preview-versions").textContent(), "1 of 2 versions renamed");
    await check("the preview, with a film in parts and one in two versions");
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
    assert.ok(checked.length >= 26, `checked ${checked.length} places`);
    assert.deepEqual(failures, []);
  });
}

// Every text colour class of the page's source, with the fill written beside it. A class string
// (a quoted text or a template's fixed part) is taken as one element's classes: its text colours
// are measured on its fills, or, with no fill of its own, on every surface of the theme (the page
// background and the neutral 900 and 800 panels). A text is meant to be written with the fill it is
// drawn on; a translucent fill is laid over each surface. Hover colours are measured with the
// pointer forced over the element, placeholders on their field.
const source = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "src");
const COLOUR = String.raw`(?:[a-z]+-\d{2,3}|white|black|\[[^\]\s]+\])(?:\/\d+)?`;
const textClass = new RegExp(String.raw`(?<![\w\-:\[])((?:[a-z\-]+:)*)text-(${COLOUR})(?![\w\-])`, "g");
const fillClass = new RegExp(String.raw`(?<![\w\-:\[])((?:[a-z\-]+:)*)bg-(${COLOUR})(?![\w\-])`, "g");

function sourceFiles(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(name) && !/\.(test|bench)\.tsx?$/.test(name) ? [path] : [];
  });
}

/** The class strings of a source text: quoted texts, and each template's text outside its `${…}`. */
function classStrings(text) {
  const strings = text.match(/"(?:[^"\\\n]|\\.)*"/g) ?? [];
  for (const template of text.match(/`(?:[^`\\]|\\.)*`/g) ?? []) {
    let fixed = "";
    let depth = 0;
    for (let i = 0; i < template.length; i++) {
      if (depth === 0 && template.startsWith("${", i)) { depth = 1; i++; continue; }
      if (depth > 0) { depth += template[i] === "{" ? 1 : template[i] === "}" ? -1 : 0; fixed += depth === 0 ? " " : ""; continue; }
      fixed += template[i];
    }
    strings.push(fixed);
  }
  return strings;
}

/**
 * What to measure: one probe per text colour and fill, in the state that shows them ("" at rest,
 * "hover", "placeholder"), with the files that write them. A variant this check cannot put on
 * screen is returned in `unknown`, so a new kind of text colour is not passed over in silence.
 */
function textColourUses() {
  const probes = new Map();
  const unknown = [];
  for (const file of sourceFiles(source)) {
    for (const string of classStrings(readFileSync(file, "utf8"))) {
      const texts = [...string.matchAll(textClass)];
      if (texts.length === 0) continue;
      const fills = [...string.matchAll(fillClass)];
      const fillsIn = (variant) => fills.filter((m) => m[1] === variant).map((m) => m[0]);
      const rest = fillsIn("");
      const hover = fillsIn("hover:");
      const add = (state, text, fill) => {
        const key = `${state}|${text}|${fill}`;
        if (!probes.has(key)) probes.set(key, { state, text, fill, files: new Set() });
        probes.get(key).files.add(relative(source, file));
      };
      for (const [whole, variant] of texts) {
        if (variant === "") {
          for (const fill of rest.length > 0 ? rest : [""]) add("", whole, fill);
          for (const fill of hover) add("hover", whole, `${rest.join(" ")} ${fill}`.trim());
        } else if (variant === "hover:") {
          const base = texts.filter((m) => m[1] === "").map((m) => m[0]).join(" ");
          for (const fill of hover.length > 0 ? hover : [""]) add("hover", `${base} ${whole}`.trim(), `${rest.join(" ")} ${fill}`.trim());
        } else if (variant === "placeholder:") {
          for (const fill of rest.length > 0 ? rest : [""]) add("placeholder", whole, fill);
        } else unknown.push(`${relative(source, file)}: ${whole}`);
      }
    }
  }
  return { probes: [...probes.values()].map((probe) => ({ ...probe, files: [...probe.files].sort() })), unknown };
}

/** In the page: each probe drawn on each surface of the theme in force, with its contrast ratio. */
function measureProbes(probes) {
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  /** The colours painted one over the other, as the screen shows them. */
  const paint = (...colours) => {
    context.clearRect(0, 0, 1, 1);
    for (const colour of ["#fff", ...colours]) {
      context.fillStyle = "#010203";
      context.fillStyle = colour;
      if (context.fillStyle === "#010203" && colour !== "#010203") throw new Error(`unreadable colour ${colour}`);
      context.fillRect(0, 0, 1, 1);
    }
    return [...context.getImageData(0, 0, 1, 1).data.slice(0, 3)];
  };
  const luminance = (rgb) => {
    const [r, g, b] = rgb.map((c) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const ratio = (a, b) => {
    const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (high + 0.05) / (low + 0.05);
  };
  const hex = (rgb) => "#" + rgb.map((c) => c.toString(16).padStart(2, "0")).join("");
  const layer = document.createElement("div");
  layer.id = "colour-probes";
  document.body.append(layer);
  const placed = [];
  for (const surface of ["", "bg-neutral-900", "bg-neutral-800"]) {
    for (const probe of probes) {
      const ground = document.createElement("div");
      ground.className = surface;
      const element = document.createElement(probe.state === "placeholder" ? "input" : "span");
      element.className = `${probe.fill} ${probe.text}`;
      if (probe.state === "placeholder") element.placeholder = "Aa";
      else element.textContent = "Aa";
      if (probe.state === "hover") element.dataset.hover = "";
      ground.append(element);
      layer.append(ground);
      placed.push({ probe, surface, ground, element });
    }
  }
  window.__measureProbes = () => {
    const body = getComputedStyle(document.body).backgroundColor;
    const results = placed.map(({ probe, surface, ground, element }) => {
      const under = paint(body, getComputedStyle(ground).backgroundColor);
      const style = getComputedStyle(element);
      const fill = paint(body, getComputedStyle(ground).backgroundColor, style.backgroundColor);
      const text = paint(body, getComputedStyle(ground).backgroundColor, style.backgroundColor, probe.state === "placeholder" ? getComputedStyle(element, "::placeholder").color : style.color);
      return { ...probe, surface: surface || "page", under: hex(under), background: hex(fill), colour: hex(text), ratio: ratio(fill, text) };
    });
    layer.remove();
    return results;
  };
}

/** The probes measured in one theme, the pointer forced over those shown in hover. */
async function measureIn(page, theme, probes) {
  // The theme is switched under the measure: colours are read at once, so none may still be on
  // its way from the other theme's (the page's own colour transitions are stopped for it).
  await page.evaluate((name) => {
    if (!document.getElementById("no-transitions")) {
      const style = document.createElement("style");
      style.id = "no-transitions";
      style.textContent = "*, *::before, *::after { transition: none !important; animation: none !important; }";
      document.head.append(style);
    }
    document.documentElement.className = name;
  }, theme);
  await page.evaluate(measureProbes, probes);
  const devtools = await page.context().newCDPSession(page);
  await devtools.send("DOM.enable");
  await devtools.send("CSS.enable");
  const { root } = await devtools.send("DOM.getDocument");
  const { nodeIds } = await devtools.send("DOM.querySelectorAll", { nodeId: root.nodeId, selector: "#colour-probes [data-hover]" });
  for (const nodeId of nodeIds) await devtools.send("CSS.forcePseudoState", { nodeId, forcedPseudoClasses: ["hover"] });
  const results = await page.evaluate(() => window.__measureProbes());
  await devtools.detach();
  return results;
}

test("every text colour the page's source writes reads at 4.5:1 on its fill, or on every surface, in both themes", async () => {
  const { probes, unknown } = textColourUses();
  assert.deepEqual(unknown, [], "text colours in a state this check cannot show");
  const texts = new Set(probes.map((probe) => probe.text));
  for (const known of ["text-neutral-100", "text-cyan-300", "text-amber-300", "text-blue-500", "placeholder:text-neutral-500"]) {
    assert.ok([...texts].some((text) => text.split(" ").includes(known)), `${known} is among the classes found`);
  }
  assert.ok(probes.some((probe) => probe.state === "hover"), "hover colours are measured");
  const browser = await openPage({ get_settings: ok({ ui: { general: { theme: "dark" } } }), ...signedInAnswers(null), plex_discover: ok([]) });
  const failures = [];
  try {
    await browser.page.locator('[data-native-status="answered"]').waitFor();
    for (const theme of ["dark", "light"]) {
      for (const result of await measureIn(browser.page, theme, probes)) {
        if (result.ratio >= 4.5) continue;
        const state = result.state === "" ? "" : ` (${result.state})`;
        failures.push(`${theme}: ${result.text}${state} on ${result.fill || "no fill"} over ${result.surface}: ${result.colour} on ${result.background} = ${result.ratio.toFixed(2)}:1 [${result.files.join(", ")}]`);
      }
    }
  } finally {
    await browser.close();
  }
  assert.deepEqual(failures, []);
});
