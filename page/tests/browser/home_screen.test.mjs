// The Home screen in Debian's Chromium, against a recorded fake of the native side: signed in
// with two servers, a sign-in waiting for the browser, the scan's two dialogs, and server data
// shown as the text it is. Screenshots land in page/test-results/ for a person to look at.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { ok, openPage, shots } from "./browser.mjs";

const servers = [
  { name: "Living Room", address: "http://10.0.0.2:32400", machineIdentifier: "m-1", owned: true },
  { name: "Attic NAS", address: "http://10.0.0.3:32400", machineIdentifier: "m-2", owned: null },
];
const common = {
  get_settings: ok({ ui: { general: { theme: "dark" } } }),
  save_settings: ok(null),
  "shell:window.set_title": ok(null),
  "shell:event.listen": ok(1),
  "shell:event.unlisten": ok(null),
  secure_save_token: ok(null),
  plex_login: ok({ status: "pending", code: "ABCD", client_id: "c", auth_url: "https://example.invalid/auth" }),
  plex_login_status: ok({ status: "pending", token: null }),
};

let signedIn;

before(async () => {
  signedIn = await openPage({ ...common, plex_discover: ok(servers), secure_get_token: ok("SECRET-HOME") });
});

after(async () => {
  await signedIn?.close();
});

test("signed in with two servers: the check marks, Owner, and the ring on the chosen row", async () => {
  const { page } = signedIn;
  await page.getByRole("button", { name: "Logout" }).waitFor();
  await page.getByText("Attic NAS").waitFor();
  await page.getByRole("radio", { name: /Attic NAS/ }).check();
  await page.waitForTimeout(2800); // the logo's drawing is done
  await page.screenshot({ path: join(shots, "home-signed-in.png") });
  assert.equal(await page.getByRole("img", { name: "Plex account connected" }).count(), 2);
  assert.equal(await page.getByText("Owner", { exact: true }).count(), 1);
  const ring = await page.getByTestId("server-row").evaluateAll((rows) => rows.map((row) => row.className.includes("ring-2")));
  assert.deepEqual(ring, [false, true]);
  const remembered = await page.evaluate(() => sessionStorage.getItem("selectedServerAddress"));
  assert.equal(remembered, "http://10.0.0.3:32400");
  assert.ok(!signedIn.logs.some((line) => line.includes("SECRET-HOME")), "no console line shows the access token");
});

test("the scan: its options, its results in three kinds, then an empty run", async () => {
  const { page } = signedIn;
  await page.evaluate((results) => {
    window.__answers.plex_scan_subnet = { ok: true, value: results };
  }, [
    { ip: "10.0.0.2", address: "http://10.0.0.2:32400", reachable: true, is_plex: true, name: "Living Room", details: null },
    { ip: "10.0.0.7", address: "http://10.0.0.7:32400", reachable: true, is_plex: false, name: null, details: "HTTP 404 from /identity" },
    { ip: "10.0.0.8", address: "http://10.0.0.8:32400", reachable: false, is_plex: false, name: null, details: null },
  ]);
  await page.getByRole("button", { name: "Advanced Scan" }).first().click();
  const options = page.getByRole("dialog", { name: "Advanced Scan" });
  await options.getByLabel("Hosts to scan (optional)").fill("10.0.0.2, 10.0.0.7 10.0.0.8");
  await page.screenshot({ path: join(shots, "home-scan-options.png") });
  await options.getByRole("button", { name: "OK" }).click();
  const results = page.getByRole("dialog", { name: "Advanced scan" });
  await results.getByRole("table").waitFor();
  await page.screenshot({ path: join(shots, "home-scan-results.png") });
  const statuses = await results.locator("tbody tr td:nth-child(2)").allTextContents();
  assert.deepEqual(statuses, ["Plex found", "Reached, not Plex", "No response"]);
  const sent = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "plex_scan_subnet").map((c) => c.args));
  assert.deepEqual(
    sent.map(({ runId, ...rest }) => rest),
    [{ timeoutMs: 300, maxHosts: 3, includeHttps: true, hosts: ["10.0.0.2", "10.0.0.7", "10.0.0.8"], port: 32400 }],
  );

  await page.evaluate(() => {
    window.__answers.plex_scan_subnet = { ok: true, value: [] };
  });
  await results.getByRole("button", { name: "Close" }).click();
  await page.getByRole("button", { name: "Advanced Scan" }).first().click();
  await options.getByLabel("Hosts to scan (optional)").fill(",");
  await options.getByRole("button", { name: "OK" }).click();
  await results.getByText("No results.").waitFor();
  await results.getByText("Advanced scan did not find any Plex servers.", { exact: false }).waitFor();
  await page.screenshot({ path: join(shots, "home-scan-empty.png") });
});

test("a sign-in waiting on the browser; a server's name is shown as the text it is", async () => {
  const other = await openPage(
    {
      ...common,
      get_settings: ok({ ui: { general: { theme: "light" } } }),
      plex_discover: ok([{ name: "<b>x</b>", address: "http://10.0.0.9:32400/<i>y</i>", machineIdentifier: null, owned: null }]),
      secure_get_token: ok(null),
    },
    { colorScheme: "light" },
  );
  try {
    const { page } = other;
    await page.getByTestId("server-row").waitFor();
    await page.getByRole("button", { name: "Login" }).click();
    await page.getByText("Plex login opened in your browser. Finish sign-in to continue…").waitFor();
    await page.waitForTimeout(2800);
    await page.screenshot({ path: join(shots, "home-pending-light.png") });
    const row = page.getByTestId("server-row");
    assert.match(await row.textContent(), /<b>x<\/b>http:\/\/10\.0\.0\.9:32400\/<i>y<\/i>/);
    assert.equal(await row.locator("b, i").count(), 0);
    const checks = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "plex_login_status").length);
    assert.ok(checks >= 1, "the sign-in is being checked");
  } finally {
    await other.close();
  }
});
