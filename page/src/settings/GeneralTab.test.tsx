// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { currentPlexToken, setCurrentPlexToken } from "../base/plexToken";
import { installFakeBridge, type FakeBridge } from "../test/fakeBridge";
import { settingsWith } from "../test/settings";
import { diagnosticBundleName, GeneralTab, safetyResults } from "./GeneralTab";
import type { UiSettings } from "../base/settingsModel";

let fake: FakeBridge;
let latest: UiSettings;
beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
});

function Tab({ initial = settingsWith() }: { initial?: UiSettings }) {
  const [settings, setSettings] = useState(initial);
  latest = settings;
  return <GeneralTab settings={settings} onChange={(general) => setSettings({ ...settings, general })} />;
}
const user = () => userEvent.setup();
const results = () => screen.getAllByTestId("example-result").map((line) => line.textContent);

describe("limit fields", () => {
  it.each([
    ["Movies default limit", "", 200],
    ["TV Shows default limit", "", 200],
    ["Movies default limit", "7", 7],
    ["Music default limit", "0", 200],
    ["Movies default limit", "12abc", 12],
    ["Movies default limit", "20000", 20000],
  ])("%s ← %j stores %d", (label, text, stored) => {
    installFakeBridge();
    render(<Tab />);
    const field = screen.getByLabelText(label) as HTMLInputElement;
    // A number field hands the page an empty value for text it cannot read; the handler reads what it gets.
    Object.defineProperty(field, "value", { configurable: true, get: () => text, set: () => {} });
    fireEvent.change(field);
    const key = { "Movies default limit": "defaultMovieLimit", "TV Shows default limit": "defaultShowLimit", "Music default limit": "defaultMusicLimit" }[
      label
    ] as keyof UiSettings["general"]["pagination"];
    expect(latest.general.pagination[key]).toBe(stored);
  });
});

describe("clear saved credentials", () => {
  it("clears the store, the settings file and the old local key, each despite failures, shows nothing and stays signed in", async () => {
    fake = installFakeBridge({ save_settings: null });
    localStorage.setItem("plexToken", "old");
    setCurrentPlexToken("signed-in");
    render(<Tab />);
    await user().click(screen.getByRole("button", { name: "Clear saved Plex credentials" }));
    await waitFor(() => expect(localStorage.getItem("plexToken")).toBeNull());
    expect(fake.calls.map((c) => c.name)).toEqual(["secure_clear_token", "save_settings"]);
    expect(fake.callsOf("save_settings")[0]).toEqual({ settings: { auth: { plexToken: null } } });
    expect(fake.messages).toEqual([]);
    expect(currentPlexToken()).toBe("signed-in");
  });
});

describe("diagnostic bundle", () => {
  it("proposes a dated name", () => {
    expect(diagnosticBundleName(new Date("2024-03-05T23:59:00Z"))).toBe("kestrova-diagnostics-2024-03-05.zip");
  });

  it.each([
    ["/tmp/bundle", "/tmp/bundle.zip"],
    ["/tmp/bundle.zip", "/tmp/bundle.zip"],
    ["/tmp/X.ZIP", "/tmp/X.ZIP.zip"],
  ])("%s is written as %s", async (chosen, target) => {
    const dialogs: unknown[] = [];
    fake = installFakeBridge(
      { export_diagnostic_bundle_zip: (args: Record<string, unknown> | undefined) => args!.targetPath },
      { saveDialog: async (options) => (dialogs.push(options), chosen) },
    );
    render(<Tab />);
    await user().click(screen.getByRole("button", { name: "Export bundle" }));
    await waitFor(() => expect(fake.messages).toEqual([`Diagnostic bundle saved.\n\nPath: ${target}`]));
    expect(fake.callsOf("export_diagnostic_bundle_zip")).toEqual([{ targetPath: target }]);
    expect(dialogs[0]).toMatchObject({
      defaultPath: expect.stringMatching(/^kestrova-diagnostics-\d{4}-\d{2}-\d{2}\.zip$/),
      filters: [{ name: "Diagnostic bundles", extensions: ["zip"] }],
    });
  });

  it("a cancelled dialog does nothing; a failure reports", async () => {
    fake = installFakeBridge({}, { saveDialog: async () => null });
    const { unmount } = render(<Tab />);
    await user().click(screen.getByRole("button", { name: "Export bundle" }));
    expect(fake.calls).toEqual([]);
    expect(fake.messages).toEqual([]);
    unmount();
    fake = installFakeBridge({ export_diagnostic_bundle_zip: () => Promise.reject("disk full") }, { saveDialog: async () => "/tmp/b" });
    render(<Tab />);
    await user().click(screen.getByRole("button", { name: "Export bundle" }));
    await waitFor(() => expect(fake.messages).toEqual(["Failed to export diagnostic bundle: disk full"]));
  });
});

describe("logs folder", () => {
  it("reveals the folder, or reports the failure", async () => {
    const revealed: unknown[] = [];
    fake = installFakeBridge({ get_logs_directory_path: "/home/u/.local/share/kestrova/logs" }, { revealItemInDir: async (p) => void revealed.push(p) });
    const { unmount } = render(<Tab />);
    await user().click(screen.getByRole("button", { name: "Open logs folder" }));
    await waitFor(() => expect(revealed).toEqual(["/home/u/.local/share/kestrova/logs"]));
    unmount();
    fake = installFakeBridge({ get_logs_directory_path: () => Promise.reject(new Error("no folder")) });
    render(<Tab />);
    await user().click(screen.getByRole("button", { name: "Open logs folder" }));
    await waitFor(() => expect(fake.messages).toEqual(["Failed to open logs folder: no folder"]));
  });
});

describe("safety example", () => {
  it("switching the reserved-names check off turns its line good", async () => {
    installFakeBridge();
    render(<Tab />);
    expect(results()).toEqual(["🟩 GOOD", "🟥 ERROR (reserved name)", "🟩 GOOD (Unicode kept)", "⏭️ WARNING (skipped)"]);
    await user().click(screen.getByRole("switch", { name: "Reserved filenames check (Windows: CON, AUX, …)" }));
    expect(results()[1]).toBe("🟩 GOOD");
  });

  it.each([
    ["transliterate", "suffix2", "🟨 WARNING (transliterated)", "🔢 WARNING (renamed)"],
    ["ascii", "overwrite", "🟥 ERROR (non-ASCII)", "🔄 WARNING (overwritten)"],
    ["unicode", "elsewhere", "🟩 GOOD (Unicode kept)", "🔢 WARNING (renamed)"],
  ])("mode %s, conflicts %s", (mode, conflict, unicodeLine, conflictLine) => {
    const general = settingsWith((s) => {
      s.general.encoding.mode = mode;
      s.general.conflictHandling = conflict;
    }).general;
    const lines = safetyResults(general).map((line) => line.text);
    expect([lines[2], lines[3]]).toEqual([unicodeLine, conflictLine]);
  });
});

describe("rows", () => {
  it("the UTF-8 warning shows while conversion is on; a missing persistence reads as none", async () => {
    installFakeBridge();
    render(<Tab initial={settingsWith((s) => delete (s.general as Partial<UiSettings["general"]>).authPersistence)} />);
    expect(screen.getByRole("radio", { name: "Don't remember (most secure)" }).getAttribute("aria-checked")).toBe("true");
    expect(screen.queryByText(/Automatic conversion may mis-detect/)).toBeNull();
    await user().click(screen.getByRole("switch", { name: "Convert to UTF-8" }));
    expect(screen.getByText(/Automatic conversion may mis-detect encodings/)).toBeTruthy();
    await user().click(screen.getByRole("switch", { name: "csv" }));
    expect(latest.general.saveRenameLog).toEqual({ txt: false, csv: true, json: true });
    expect(latest.general.subtitles.convertToUtf8).toBe(true);
  });
});
