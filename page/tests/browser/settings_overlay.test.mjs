// The settings overlay in Debian's Chromium: dragging it by its header with a real pointer, and
// screenshots of its tabs and dialogs in both themes (written to page/test-results/).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { ok, openPage, shots } from "./browser.mjs";

const answers = {
  get_settings: ok({ ui: { general: { theme: "dark" } } }),
  save_settings: ok(null),
  "shell:window.set_title": ok(null),
  plex_discover: ok([]),
  secure_get_token: ok(null),
};

let browser;
let page;

before(async () => {
  browser = await openPage(answers);
  ({ page } = browser);
  await page.locator('[data-native-status="answered"]').waitFor();
  await page.getByRole("button", { name: "Settings" }).click();
  await page.getByRole("dialog", { name: "Settings" }).waitFor();
});

after(async () => {
  await browser?.close();
});

const dialog = () => page.getByRole("dialog", { name: "Settings" });
const offset = () =>
  dialog().evaluate((element) => {
    const matrix = new DOMMatrix(getComputedStyle(element).transform);
    return { x: matrix.m41, y: matrix.m42 };
  });

// The dialog's offset, once it has settled on `expected` (or what it is when it does not); a
// generous wait, since a loaded machine can be slow to deliver the pointer's moves.
async function offsetSettled(expected) {
  const want = JSON.stringify(expected);
  await page
    .waitForFunction(
      (text) => {
        const matrix = new DOMMatrix(getComputedStyle(document.querySelector('[role="dialog"][aria-labelledby="settings-title"]')).transform);
        return JSON.stringify({ x: matrix.m41, y: matrix.m42 }) === text;
      },
      want,
      { timeout: 30_000 },
    )
    .catch(() => {});
  return offset();
}

async function pressOnHeader() {
  const box = await page.getByTestId("settings-header").boundingBox();
  const at = { x: Math.round(box.x + 200), y: Math.round(box.y + box.height / 2) };
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  return at;
}

test("a press moved 2 pixels does not drag; 4 pixels does, and the release ends it", async () => {
  const at = await pressOnHeader();
  await page.mouse.move(at.x + 2, at.y);
  assert.deepEqual(await offsetSettled({ x: 0, y: 0 }), { x: 0, y: 0 });
  await page.mouse.move(at.x + 4, at.y);
  assert.deepEqual(await offsetSettled({ x: 4, y: 0 }), { x: 4, y: 0 });
  await page.mouse.move(at.x + 30, at.y + 10);
  assert.deepEqual(await offsetSettled({ x: 30, y: 10 }), { x: 30, y: 10 });
  await page.mouse.up();
  await page.mouse.move(at.x + 200, at.y + 50);
  assert.deepEqual(await offsetSettled({ x: 30, y: 10 }), { x: 30, y: 10 });
});

test("a release outside the window ends the drag", async () => {
  const before = await offset();
  const at = await pressOnHeader();
  await page.mouse.move(at.x + 10, at.y);
  // Out below the window, where the button comes up; the pressed pointer's events still reach the
  // page (the dialog stops 100 pixels above the bottom).
  const inner = await page.evaluate(() => window.innerHeight);
  await page.mouse.move(at.x + 10, inner + 40);
  const released = { x: before.x + 10, y: inner - 100 };
  assert.deepEqual(await offsetSettled(released), released);
  await page.mouse.up();
  await page.mouse.move(at.x + 100, at.y);
  assert.deepEqual(await offsetSettled(released), released);
});

test("a pointer that leaves the page ends the drag, for a release the page never hears", async () => {
  const before = await offset();
  const at = await pressOnHeader();
  await page.mouse.move(at.x + 10, at.y);
  await page.evaluate(() => document.documentElement.dispatchEvent(new MouseEvent("mouseleave")));
  await page.mouse.move(at.x + 100, at.y);
  assert.deepEqual(await offsetSettled({ x: before.x + 10, y: before.y }), { x: before.x + 10, y: before.y });
  await page.mouse.up();
});

test("far right stops at the window's inner width minus 100; the theme toggle re-centres", async () => {
  const before = await offset();
  const at = await pressOnHeader();
  await page.mouse.move(at.x + 5, at.y);
  await page.mouse.move(at.x + 5000, at.y);
  const inner = await page.evaluate(() => window.innerWidth);
  const farRight = { x: inner - 100, y: before.y };
  assert.deepEqual(await offsetSettled(farRight), farRight);
  await page.mouse.up();
  // Dragged this far, the header's buttons lie outside the window: the toggle is pressed as a keyboard user would.
  await page.getByTitle("Toggle theme").focus();
  await page.keyboard.press("Enter");
  assert.deepEqual(await offsetSettled({ x: 0, y: 0 }), { x: 0, y: 0 });
  await page.getByTitle("Toggle theme").click();
});

test("screenshots: the tabs in both themes and the dialogs", async () => {
  for (const theme of ["dark", "light"]) {
    for (const tab of ["General", "Movies", "TV Shows", "Music", "Misc"]) {
      await page.getByRole("tab", { name: tab }).click();
      const name = `settings-${tab.toLowerCase().replace(" ", "-")}-${theme}`;
      await page.screenshot({ path: join(shots, `${name}.png`) });
      // The whole tab at once, in a window tall enough for it.
      await page.setViewportSize({ width: 1300, height: 2400 });
      await dialog().screenshot({ path: join(shots, `${name}-whole.png`) });
      await page.setViewportSize({ width: 1300, height: 800 });
    }
    await page.getByRole("button", { name: "Reset Cache" }).click();
    await page.screenshot({ path: join(shots, `settings-reset-cache-${theme}.png`) });
    // The reset question's backdrop covers the whole window, not only the overlay's box.
    const backdrop = await page.getByRole("alertdialog").evaluate((element) => {
      const box = element.parentElement.getBoundingClientRect();
      return { x: box.x, y: box.y, width: box.width, height: box.height };
    });
    assert.deepEqual(backdrop, { x: 0, y: 0, width: 1300, height: 800 });
    await page.getByRole("alertdialog").getByRole("button", { name: "Cancel" }).click();
    await page.getByRole("tab", { name: "Movies" }).click();
    await page.getByRole("button", { name: "Configure" }).click();
    await page.getByRole("dialog", { name: "Edition Parser Settings" }).waitFor();
    await page.screenshot({ path: join(shots, `settings-edition-parsers-${theme}.png`) });
    await page.getByRole("button", { name: "Done" }).click();
    await page.getByTitle("Toggle theme").click();
  }
  // Escape in the edition-parser dialog with a pending change: the overlay's question shows above it.
  await page.getByRole("button", { name: "Configure" }).click();
  await page.getByRole("switch", { name: "IMAX Edition" }).click();
  await page.keyboard.press("Escape");
  await page.getByText("Unsaved Changes", { exact: true }).waitFor();
  await page.screenshot({ path: join(shots, "settings-unsaved-changes.png") });
  assert.ok(await page.getByText("You have unsaved changes. Are you sure you want to close without saving?").isVisible());
  // The question is on top: its button takes the click.
  await page.getByRole("button", { name: "Close Without Saving" }).click();
  await dialog().waitFor({ state: "detached" });
});
