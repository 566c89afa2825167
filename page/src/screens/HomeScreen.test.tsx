// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import type { ServerEntry } from "../base/bridge";
import { SettingsProvider, STORAGE_KEY } from "../base/settingsStore";
import { ThemeProvider } from "../kit/theme";
import { installFakeBridge, type Answer, type FakeBridge } from "../test/fakeBridge";
import { HomeScreen, SESSION_SELECTED_KEY, SESSION_SERVERS_KEY, TEXT } from "./HomeScreen";
import { currentPlexToken, setCurrentPlexToken } from "../base/plexToken";

const server = (name: string, address: string, more = {}) => ({ name, address, machineIdentifier: null, owned: null, ...more });
const den = server("Den", "http://10.0.0.2:32400", { machineIdentifier: "m-den", owned: true });
const attic = server("Attic", "http://10.0.0.3:32400");
const cellar = server("Cellar", "http://10.0.0.4:32400");

/** A promise the test settles by hand. */
function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

let fake: FakeBridge;
let onSelectServer: Mock<(server: ServerEntry) => void>;

const base: Record<string, Answer> = {
  get_settings: {},
  save_settings: null,
  plex_discover: [],
  secure_get_token: null,
  secure_save_token: null,
  secure_clear_token: null,
  plex_logout: null,
  plex_login: { status: "pending", code: "ABCD", client_id: "c", auth_url: "https://example.invalid/auth" },
  plex_login_status: { status: "pending", token: null },
};

function native(answers: Record<string, Answer> = {}) {
  fake = installFakeBridge({ ...base, ...answers });
  return fake;
}

function withPersistence(authPersistence: string) {
  localStorage.setItem(STORAGE_KEY, JSON.stringify({ general: { authPersistence } }));
}

function show({ strict = false } = {}) {
  onSelectServer = vi.fn<(server: ServerEntry) => void>();
  const tree = (
    <SettingsProvider>
      <ThemeProvider>
        <HomeScreen onSelectServer={onSelectServer} />
      </ThemeProvider>
    </SettingsProvider>
  );
  return render(strict ? <StrictMode>{tree}</StrictMode> : tree);
}

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}
const settle = () => advance(0);

async function click(element: Element) {
  await act(async () => {
    fireEvent.click(element);
  });
  await settle();
}
const button = (name: string | RegExp) => screen.getByRole("button", { name });
const rows = () => screen.queryAllByTestId("server-row").map((row) => row.textContent);
const chosen = () => screen.queryAllByRole("radio").findIndex((radio) => (radio as HTMLInputElement).checked);
const alertText = () => screen.queryByRole("alert")?.textContent ?? null;
const discoveringShown = () => screen.queryByTestId("discovering-layer") !== null;
const callNames = (from = 0) => fake.calls.slice(from).map((c) => c.name);
const savedMembers = (member: string) =>
  fake.callsOf("save_settings").map((a) => (a!.settings as Record<string, unknown>)[member]).filter((v) => v !== undefined);

async function typeInto(label: string | RegExp, text: string) {
  await act(async () => {
    fireEvent.change(screen.getByLabelText(label), { target: { value: text } });
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("discovery", () => {
  it.each([false, true])("runs once by itself 350 ms after Home shows (strict mode: %s)", async (strict) => {
    native();
    show({ strict });
    await advance(349);
    expect(fake.callsOf("plex_discover")).toHaveLength(0);
    await advance(1);
    expect(fake.callsOf("plex_discover")).toEqual([undefined]);
    await advance(5000);
    expect(fake.callsOf("plex_discover")).toHaveLength(1);
  });

  it("leaving Home before the start cancels it", async () => {
    native();
    const view = show();
    await advance(200);
    view.unmount();
    await advance(2000);
    expect(fake.callsOf("plex_discover")).toHaveLength(0);
  });

  it("stays busy at least 400 ms, then lists the answer and chooses the first server", async () => {
    native({ plex_discover: [den, attic] });
    show();
    await advance(350);
    expect(discoveringShown()).toBe(true);
    expect(button(/Discovering/)).toHaveProperty("disabled", true);
    await advance(399);
    expect(discoveringShown()).toBe(true);
    await advance(1);
    expect(discoveringShown()).toBe(false);
    expect(rows()).toEqual(["Denhttp://10.0.0.2:32400Owner", "Attichttp://10.0.0.3:32400"]);
    expect(chosen()).toBe(0);
    expect(JSON.parse(sessionStorage.getItem(SESSION_SERVERS_KEY)!)).toEqual([den, attic]);
    expect(savedMembers("discovery")).toEqual([{ servers: [den, attic] }, { lastSelectedAddress: den.address }]);
  });

  it("with nothing stored and nothing found, says so twice", async () => {
    native();
    show();
    await advance(1000);
    expect(screen.getByText("No servers found via discovery.")).toBeTruthy();
    expect(alertText()).toBe(TEXT.noServers);
  });

  it("counts ‘HTTP://NAS:32400’ and ‘http://nas:32400’ as one server, the first", async () => {
    native({ plex_discover: [server("First", "HTTP://NAS:32400"), server("Second", "http://nas:32400")] });
    show();
    await advance(1000);
    expect(rows()).toEqual(["FirstHTTP://NAS:32400"]);
  });

  it("Cancel closes the layer at once; the late answer, or its failure, changes nothing", async () => {
    for (const settleLate of ["resolve", "reject"] as const) {
      const pending = deferred();
      native({ plex_discover: () => pending.promise });
      const view = show();
      await advance(350);
      await click(button("Cancel"));
      expect(discoveringShown()).toBe(false);
      if (settleLate === "resolve") pending.resolve([den]);
      else pending.reject("socket gone");
      await advance(1000);
      expect(rows()).toEqual([]);
      expect(alertText()).toBeNull();
      expect(savedMembers("discovery")).toEqual([]);
      view.unmount();
    }
  });

  it("keeps the chosen server chosen by its address when the new answer reorders the list", async () => {
    let answer = [den, attic, cellar];
    native({ plex_discover: () => answer });
    show();
    await advance(1000);
    await click(screen.getAllByRole("radio")[1]);
    expect(chosen()).toBe(1);
    answer = [cellar, den, attic];
    await click(button(/Discover/));
    await advance(1000);
    expect(rows()[chosen()]).toContain("Attic");
    answer = [cellar, den];
    await click(button(/Discover/));
    await advance(1000);
    expect(chosen()).toBe(-1);
    expect(button(/Continue/)).toHaveProperty("disabled", true);
  });

  it("a failed discovery shows its text while the list has entries", async () => {
    let fail = false;
    native({ plex_discover: () => (fail ? Promise.reject(new Error("no socket")) : [den]) });
    show();
    await advance(1000);
    fail = true;
    await click(button(/Discover/));
    await advance(1000);
    expect(alertText()).toBe("Discovery failed: no socket");
    expect(rows()).toHaveLength(1);
  });
});

describe("manual add", () => {
  it("a blank field asks for an address and calls nothing", async () => {
    native();
    show();
    await advance(1000);
    await typeInto("Add server manually", "   ");
    await click(button("Add"));
    expect(alertText()).toBe(TEXT.emptyManual);
    expect(fake.callsOf("plex_discover")).toEqual([undefined]);
  });

  it("an empty answer: the server could not be reached", async () => {
    native({ plex_discover: [] });
    show();
    await advance(1000);
    await typeInto("Add server manually", "10.9.9.9");
    await click(button("Add"));
    await advance(300);
    expect(fake.callsOf("plex_discover").at(-1)).toEqual({ hints: ["10.9.9.9"] });
    expect(alertText()).toBe(TEXT.unreachable);
  });

  it.each([
    [[server("SSDP", "http://10.0.0.5:32400"), server("Plex (NAS.local)", "http://NAS.local:32400")], "Plex (NAS.local)"],
    [[server("SSDP", "http://10.0.0.5:32400"), server("Other", "http://10.0.0.6:32400")], "Den"],
  ])("‘NAS.local’ joins the list after the servers there and chooses its own, else the first (%#)", async (answer, expected) => {
    native({ plex_discover: (args?: Record<string, unknown>) => (args ? answer : [den]) });
    show();
    await advance(1000);
    await typeInto("Add server manually", "  NAS.local ");
    await click(button("Add"));
    expect(discoveringShown()).toBe(true);
    await advance(299);
    expect(discoveringShown()).toBe(true);
    await advance(1);
    expect(discoveringShown()).toBe(false);
    expect(rows()[0]).toContain("Den");
    expect(rows()).toHaveLength(3);
    expect(rows()[chosen()]).toContain(expected);
    expect((screen.getByLabelText("Add server manually") as HTMLInputElement).value).toBe("  NAS.local ");
  });
});

describe("the subnet scan", () => {
  const scanArgs = () => fake.callsOf("plex_scan_subnet").at(-1)!;

  async function startScan(port: string, hosts: string) {
    await click(screen.getAllByRole("button", { name: "Advanced Scan" })[0]);
    await typeInto("Target port (default 32400)", port);
    await typeInto("Hosts to scan (optional)", hosts);
    await click(button("OK"));
  }

  it("hosts of only commas probe nothing and report that no Plex server was found", async () => {
    native({ plex_scan_subnet: [] });
    show();
    await advance(1000);
    await startScan("abc", ",,");
    expect(scanArgs()).toMatchObject({ hosts: [], maxHosts: 0, port: 32400, timeoutMs: 300, includeHttps: true });
    expect(String(scanArgs().runId)).toMatch(/^\d+-[0-9a-f]+$/);
    const dialog = screen.getByRole("dialog", { name: "Advanced scan" });
    expect(dialog.textContent).toContain(TEXT.scanFoundNothing);
    expect(dialog.textContent).toContain("No results.");
  });

  it("takes its own events and those without a run id, replacing a known ip in place", async () => {
    const pending = deferred<never>();
    native({ plex_scan_subnet: () => pending.promise });
    show();
    await advance(1000);
    await startScan("32400", "10.0.0.7 10.0.0.8");
    const runId = scanArgs().runId;
    const result = (ip: string, more = {}) => ({ ip, address: `http://${ip}:32400`, reachable: false, is_plex: false, name: null, details: null, ...more });
    expect(screen.getByText("Scanning local subnet for Plex…")).toBeTruthy();
    act(() => {
      fake.emit("scan_progress", { run_id: runId, result: result("10.0.0.7") });
      fake.emit("scan_progress", { run_id: "another-run", result: result("10.0.0.99") });
      fake.emit("scan_progress", { result: result("10.0.0.8", { reachable: true, details: "HTTP 401" }) });
      fake.emit("scan_progress", { run_id: runId, result: result("10.0.0.7", { reachable: true, is_plex: true, name: "Den" }) });
      fake.emit("scan_progress", null);
    });
    pending.reject("scan stopped");
    await settle();
    const table = screen.getByRole("table");
    const lines = [...table.querySelectorAll("tbody tr")].map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent));
    expect(lines).toEqual([
      ["10.0.0.7", "Plex found", "Den"],
      ["10.0.0.8", "Reached, not Plex", "HTTP 401"],
    ]);
    expect(screen.getByRole("dialog", { name: "Advanced scan" }).textContent).toContain("scan stopped");
    expect(fake.listeners("scan_progress")).toBe(0);
  });

  it("an unnamed Plex result joins the list; closing the dialog mid-scan does not stop that", async () => {
    const pending = deferred<unknown>();
    native({ plex_discover: [den], plex_scan_subnet: () => pending.promise });
    show();
    await advance(1000);
    await startScan("8080x", "");
    expect(scanArgs()).toMatchObject({ maxHosts: 256, port: 8080 });
    expect("hosts" in scanArgs()).toBe(false);
    expect(button("Advanced Scan")).toHaveProperty("disabled", true);
    await click(button("Close"));
    expect(screen.queryByRole("dialog")).toBeNull();
    pending.resolve([
      { ip: "10.0.0.9", address: "http://10.0.0.9:8080", reachable: true, is_plex: true, name: null, details: null },
      { ip: "10.0.0.2", address: "http://10.0.0.2:32400", reachable: true, is_plex: true, name: "Den again", details: null },
    ]);
    await settle();
    expect(rows()).toEqual(["Denhttp://10.0.0.2:32400Owner", "Plex (10.0.0.9)http://10.0.0.9:8080"]);
    expect(chosen()).toBe(0);
    expect(savedMembers("discovery").filter((d) => "servers" in (d as object)).at(-1)).toEqual({ servers: [den, { name: "Plex (10.0.0.9)", address: "http://10.0.0.9:8080" }] });
  });

  it("holds one subscription at a time: released before a new scan, at the end and when Home goes away", async () => {
    const scans: ReturnType<typeof deferred<unknown>>[] = [];
    native({
      plex_scan_subnet: () => {
        const next = deferred<unknown>();
        scans.push(next);
        return next.promise;
      },
    });
    const view = show();
    await advance(1000);
    await startScan("32400", "10.0.0.7");
    expect(fake.listeners("scan_progress")).toBe(1);
    await click(button("Close"));
    await startScan("32400", "10.0.0.8");
    expect(fake.listeners("scan_progress")).toBe(1);
    const secondRun = scanArgs().runId;
    scans[0].resolve([]); // the first scan ends late: the second one's dialog and events go on
    await settle();
    expect(fake.listeners("scan_progress")).toBe(1);
    expect(screen.getByText("Scanning local subnet for Plex…")).toBeTruthy();
    scans[1].resolve([]);
    await settle();
    expect(fake.listeners("scan_progress")).toBe(0);
    await startScan("32400", "10.0.0.9");
    expect(scanArgs().runId).not.toBe(secondRun);
    expect(fake.listeners("scan_progress")).toBe(1);
    view.unmount();
    expect(fake.listeners("scan_progress")).toBe(0);
  });
});

describe("the stored list", () => {
  it.each([
    ["the session alone", {}, ["Attic", "Cellar"], "Cellar"],
    ["the settings file over the session", { discovery: { servers: [den, attic], lastSelectedAddress: "HTTP://10.0.0.3:32400" } }, ["Den", "Attic"], "Attic"],
    ["the session when the file's list is empty", { discovery: { servers: [], lastSelectedAddress: null } }, ["Attic", "Cellar"], "Cellar"],
  ])("restores %s", async (_case, document, names, chosenName) => {
    sessionStorage.setItem(SESSION_SERVERS_KEY, JSON.stringify([attic, cellar]));
    sessionStorage.setItem(SESSION_SELECTED_KEY, cellar.address);
    native({ get_settings: document, plex_discover: [] });
    show();
    await settle();
    expect(rows().map((row) => names.find((name) => row!.startsWith(name)))).toEqual(names);
    expect(rows()[chosen()]).toContain(chosenName);
    await advance(1000);
    expect(alertText()).toBeNull(); // a discovery that finds nothing leaves a restored list alone
    expect(rows()).toHaveLength(names.length);
  });

  it("leaves out mock servers on restore only; a discovery that finds one shows it", async () => {
    const mock = server("My Mock Plex", "http://10.0.0.50:32400");
    const local = server("Local Plex", "http://localhost:32400/", { owned: true });
    sessionStorage.setItem(SESSION_SERVERS_KEY, JSON.stringify([mock, local, attic]));
    native({ plex_discover: [mock, local, attic] });
    show();
    await settle();
    expect(rows()).toEqual(["Attichttp://10.0.0.3:32400"]);
    await advance(1000);
    expect(rows()).toHaveLength(3);
  });

  it("Clear list empties the list and both stores", async () => {
    native({ plex_discover: [den] });
    show();
    await advance(1000);
    expect(sessionStorage.getItem(SESSION_SELECTED_KEY)).toBe(den.address);
    await click(button("Clear list"));
    expect(rows()).toEqual([]);
    expect(sessionStorage.getItem(SESSION_SERVERS_KEY)).toBeNull();
    expect(sessionStorage.getItem(SESSION_SELECTED_KEY)).toBeNull();
    expect(fake.callsOf("save_settings").at(-1)).toEqual({ settings: { discovery: { servers: [], lastSelectedAddress: null } } });
    expect(button(/Continue/)).toHaveProperty("disabled", true);
  });
});

describe("sign-in", () => {
  /** Login pressed, `plex_login` answered, and the first check answering `status`. */
  async function signIn(status: Answer = { status: "authorized", token: "tok-NEW" }) {
    fake = native({ ...fakeAnswers(), plex_login_status: status });
    show();
    await advance(1000);
    await click(button(/Login/));
    await advance(500);
  }
  let extra: Record<string, Answer> = {};
  const fakeAnswers = () => extra;
  beforeEach(() => {
    extra = {};
  });

  const tokenWrites = () =>
    fake.calls
      .filter((c) => c.name === "secure_save_token" || (c.name === "save_settings" && "auth" in (c.args!.settings as object)))
      .map((c) => [c.name, c.args]);

  it.each([
    ["none", []],
    ["file", [["save_settings", { settings: { auth: { plexToken: "tok-NEW" } } }]]],
    ["secure", [["secure_save_token", { token: "tok-NEW" }]]],
    ["", [["secure_save_token", { token: "tok-NEW" }]]],
  ])("with the choice %j the token goes exactly where it should", async (choice, writes) => {
    withPersistence(choice);
    await signIn();
    expect(currentPlexToken()).toBe("tok-NEW");
    expect(button(/Logout/)).toBeTruthy();
    expect(tokenWrites()).toEqual(writes);
    const stores = JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage });
    expect(stores).not.toContain("tok-NEW");
  });

  it("at restore, a token in the settings file moves into the credential store when the choice is secure", async () => {
    withPersistence("secure");
    localStorage.setItem("other", "kept");
    let stored: string | null = null;
    native({
      get_settings: { auth: { plexToken: "tok-FILE" } },
      secure_save_token: (args?: Record<string, unknown>) => void (stored = String(args!.token)),
      secure_get_token: () => stored,
    });
    show();
    await settle();
    const restore = fake.calls.filter((c) => c.name.startsWith("secure_") || (c.name === "save_settings" && "auth" in (c.args!.settings as object)));
    expect(restore.map((c) => [c.name, c.args])).toEqual([
      ["secure_get_token", undefined],
      ["secure_save_token", { token: "tok-FILE" }],
      ["save_settings", { settings: { auth: { plexToken: null } } }],
      ["secure_get_token", undefined],
    ]);
    expect(currentPlexToken()).toBe("tok-FILE");
    expect(button(/Logout/)).toBeTruthy();
  });

  it("at restore, a credential store that refuses the token leaves it in the settings file and signs in with it", async () => {
    withPersistence("secure");
    native({
      get_settings: { auth: { plexToken: "tok-FILE" } },
      secure_save_token: () => Promise.reject("No keyring is available"),
      secure_get_token: null,
    });
    show();
    await settle();
    expect(fake.callsOf("save_settings").filter((args) => "auth" in (args!.settings as object))).toEqual([]);
    expect(currentPlexToken()).toBe("tok-FILE");
    expect(button(/Logout/)).toBeTruthy();
  });

  it.each([
    ["file", { auth: { plexToken: "tok-FILE" } }, null, "tok-FILE"],
    ["none", { auth: { plexToken: "tok-FILE" } }, "tok-STORE", null],
    ["", { auth: { plexToken: "tok-FILE" } }, "tok-STORE", "tok-STORE"],
  ])("the restore with the choice %j reads only its own store", async (choice, document, secure, expected) => {
    withPersistence(choice);
    native({ get_settings: document, secure_get_token: secure });
    show();
    await settle();
    expect(currentPlexToken()).toBe(expected);
    expect(fake.callsOf("secure_save_token")).toEqual([]);
  });

  describe("the restore waits for the settings file's copy of the settings", () => {
    /** Every `get_settings` answers once the test settles `file`. */
    function fileAnswersLater(more: Record<string, Answer> = {}) {
      const file = deferred();
      native({ get_settings: () => file.promise, ...more });
      return file;
    }
    const tokenCalls = () =>
      fake.calls
        .filter((c) => c.name.startsWith("secure_") || (c.name === "save_settings" && "auth" in (c.args!.settings as object)))
        .map((c) => c.name);

    it("a fresh profile with the choice file in the settings file signs in from the file and leaves the credential store alone", async () => {
      const file = fileAnswersLater({ secure_get_token: "tok-STORE" });
      show();
      await advance(100);
      expect(tokenCalls()).toEqual([]);
      file.resolve({ ui: { general: { authPersistence: "file" } }, auth: { plexToken: "tok-FILE" } });
      await settle();
      expect(currentPlexToken()).toBe("tok-FILE");
      expect(button(/Logout/)).toBeTruthy();
      expect(tokenCalls()).toEqual([]);
      expect(fake.callsOf("get_settings").length).toBeGreaterThan(0);
    });

    it("a failed get_settings leaves the local choice, and the restore still runs by it", async () => {
      withPersistence("secure");
      const file = fileAnswersLater({ secure_get_token: "tok-STORE" });
      show();
      await advance(100);
      expect(fake.callsOf("secure_get_token")).toEqual([]);
      file.reject("Failed to parse settings.json: broken");
      await settle();
      expect(fake.callsOf("secure_get_token")).toEqual([undefined]);
      expect(currentPlexToken()).toBe("tok-STORE");
      expect(button(/Logout/)).toBeTruthy();
      expect(fake.callsOf("secure_save_token")).toEqual([]);
    });

    it.each([
      ["no page settings", {}, false],
      ["other page settings", { ui: { general: { theme: "dark" } } }, false],
      ["the choice secure", { ui: { general: { authPersistence: "secure" } } }, false],
      ["the choice secure, in strict mode", { ui: { general: { authPersistence: "secure" } } }, true],
    ])("a local secure user whose file holds %s restores from the credential store once", async (_case, document, strict) => {
      withPersistence("secure");
      const file = fileAnswersLater({ secure_get_token: "tok-STORE" });
      show({ strict });
      await advance(100);
      file.resolve(document);
      await settle();
      expect(currentPlexToken()).toBe("tok-STORE");
      expect(button(/Logout/)).toBeTruthy();
      // Both branches of one restore read the credential store; nothing is written.
      expect(tokenCalls()).toEqual(["secure_get_token", "secure_get_token"]);
    });
  });

  it("a token left in local storage by an older version signs in once and is removed", async () => {
    localStorage.setItem("plexToken", "tok-OLD");
    native();
    show();
    expect(button(/Logout/)).toBeTruthy();
    expect(currentPlexToken()).toBe("tok-OLD");
    expect(localStorage.getItem("plexToken")).toBeNull();
    expect(fake.callsOf("secure_get_token")).toEqual([]);
  });

  it("Home shown again with a token says Logout at once and starts no sign-in", async () => {
    setCurrentPlexToken("tok-HELD");
    native({ plex_discover: [den] });
    show();
    expect(button(/Logout/)).toBeTruthy();
    await advance(1000);
    await click(button(/Continue/));
    expect(onSelectServer).toHaveBeenCalledWith(den);
    expect(callNames().filter((name) => name.startsWith("plex_login") || name.startsWith("secure_"))).toEqual([]);
  });

  it("checks 500 ms after plex_login answers, then 1,200 ms after each check; Login twice starts one sign-in", async () => {
    const login = deferred<unknown>();
    native({ plex_login: () => login.promise });
    show();
    await advance(1000);
    await click(button(/Login/));
    expect(screen.getByRole("status").textContent).toBe("Plex login opened in your browser. Finish sign-in to continue…");
    await click(button(/Login/));
    await advance(3000);
    expect(fake.callsOf("plex_login")).toHaveLength(1);
    expect(fake.callsOf("plex_login_status")).toHaveLength(0);
    login.resolve(base.plex_login);
    await advance(499);
    expect(fake.callsOf("plex_login_status")).toHaveLength(0);
    await advance(1);
    expect(fake.callsOf("plex_login_status")).toHaveLength(1);
    await advance(1199);
    expect(fake.callsOf("plex_login_status")).toHaveLength(1);
    await advance(1);
    expect(fake.callsOf("plex_login_status")).toHaveLength(2);
    await click(button(/Login/));
    expect(fake.callsOf("plex_login")).toHaveLength(1);
  });

  it("Continue opens the libraries only once a check brings a token", async () => {
    const answers = [{ status: "pending", token: null }, { status: "authorized", token: null }, { status: "authorized", token: "tok-C" }];
    native({ plex_discover: [den, attic], plex_login_status: () => answers.shift() });
    show();
    await advance(1000);
    await click(screen.getAllByRole("radio")[1]);
    await click(button(/Continue/));
    await advance(500);
    expect(onSelectServer).not.toHaveBeenCalled();
    await advance(1200);
    // Authorized without a token: signed in as far as the status goes, but Continue waits on.
    expect(onSelectServer).not.toHaveBeenCalled();
    expect(currentPlexToken()).toBeNull();
    await click(button(/Continue/));
    await advance(500);
    expect(onSelectServer).toHaveBeenCalledTimes(1);
    expect(onSelectServer).toHaveBeenCalledWith(attic);
    expect(fake.callsOf("plex_login")).toHaveLength(2);
  });

  it.each([
    ["expired", { status: "expired", token: null }, "Login session expired. Try again."],
    ["a failed check", () => Promise.reject("poisoned lock: another task failed inside"), "poisoned lock: another task failed inside"],
  ])("%s ends the sign-in and says so; Home stays", async (_case, status, text) => {
    native({ plex_discover: [den], plex_login_status: status });
    show();
    await advance(1000);
    await click(button(/Continue/));
    await advance(500);
    expect(screen.getByText(text)).toBeTruthy();
    expect(onSelectServer).not.toHaveBeenCalled();
    await advance(5000);
    expect(fake.callsOf("plex_login_status")).toHaveLength(1);
  });

  it("a failed plex_login shows its text, and Login starts anew", async () => {
    let fail = true;
    native({ plex_login: () => (fail ? Promise.reject("Failed to open browser: no opener") : base.plex_login) });
    show();
    await advance(1000);
    await click(button(/Login/));
    expect(alertText()).toBe("Failed to open browser: no opener");
    fail = false;
    await click(button(/Login/));
    expect(alertText()).toBeNull();
    expect(fake.callsOf("plex_login")).toHaveLength(2);
    await advance(500);
    expect(fake.callsOf("plex_login_status")).toHaveLength(1);
  });

  it("Logout clears every store in order, and stops the checks of a sign-in still pending at once", async () => {
    const restored = deferred<string | null>();
    const seen: string[] = [];
    native({
      secure_get_token: () => restored.promise,
      save_settings: (args?: Record<string, unknown>) => {
        if ("auth" in (args!.settings as object)) seen.push(`save_settings, legacy key ${localStorage.getItem("plexToken")}`);
      },
      secure_clear_token: () => void seen.push(`secure_clear_token, token ${currentPlexToken()}`),
      plex_logout: () => void seen.push(`plex_logout, token ${currentPlexToken()}`),
    });
    show();
    await advance(1000);
    await click(button(/Login/));
    await advance(500);
    expect(fake.callsOf("plex_login_status")).toHaveLength(1);
    // The credential store answers late: signed in while the sign-in's checks still run.
    restored.resolve("tok-R");
    await settle();
    localStorage.setItem("plexToken", "tok-OLD");
    const from = fake.calls.length;
    await click(button(/Logout/));
    expect(callNames(from)).toEqual(["save_settings", "secure_clear_token", "plex_logout"]);
    expect(fake.callsOf("save_settings").at(-1)).toEqual({ settings: { auth: { plexToken: null } } });
    expect(seen).toEqual(["save_settings, legacy key null", "secure_clear_token, token tok-R", "plex_logout, token null"]);
    expect(button(/Login/)).toBeTruthy();
    await advance(6000);
    expect(fake.callsOf("plex_login_status")).toHaveLength(1);
    await click(button(/Login/));
    expect(fake.callsOf("plex_login")).toHaveLength(2);
  });

  it("over restore, a scan, Logout and a new sign-in, the token reaches no console line and neither storage", async () => {
    const printed: unknown[] = [];
    for (const level of ["log", "info", "warn", "error", "debug"] as const) {
      vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void printed.push(...args));
    }
    withPersistence("file");
    native({
      get_settings: { ui: { general: { authPersistence: "file" } }, auth: { plexToken: "tok-FILE-1" } },
      plex_scan_subnet: [],
      plex_login_status: { status: "authorized", token: "tok-NEW-2" },
    });
    show();
    await settle();
    expect(currentPlexToken()).toBe("tok-FILE-1");
    await click(screen.getAllByRole("button", { name: "Advanced Scan" })[0]);
    await click(button("OK"));
    await click(button("Close"));
    await click(button(/Logout/));
    await click(button(/Login/));
    await advance(500);
    expect(currentPlexToken()).toBe("tok-NEW-2");
    const seen = printed.map((arg) => (typeof arg === "string" ? arg : JSON.stringify(arg) ?? String(arg))).join("\n");
    const stored = JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage });
    for (const token of ["tok-FILE-1", "tok-NEW-2"]) {
      expect(seen).not.toContain(token);
      expect(stored).not.toContain(token);
    }
    expect(printed.length).toBeGreaterThan(0);
  });
});
