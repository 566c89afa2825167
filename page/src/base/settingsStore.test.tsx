// @vitest-environment jsdom
import { act, render, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../test/fakeBridge";
import { DEFAULT_SETTINGS, type UiSettings } from "./settingsModel";
import { loadSettings, SettingsProvider, STORAGE_KEY, useSettings } from "./settingsStore";

const consoleSpies = () => ({
  log: vi.spyOn(console, "log").mockImplementation(() => {}),
  warn: vi.spyOn(console, "warn").mockImplementation(() => {}),
  error: vi.spyOn(console, "error").mockImplementation(() => {}),
});
const everyLine = (spies: ReturnType<typeof consoleSpies>) =>
  [...spies.log.mock.calls, ...spies.warn.mock.calls, ...spies.error.mock.calls].map((args) => JSON.stringify(args)).join("\n");

afterEach(() => vi.restoreAllMocks());

describe("loadSettings", () => {
  it.each([
    ["null", "warn", "Invalid settings format in localStorage, using defaults"],
    ["hello", "warn", "Invalid settings format in localStorage, using defaults"],
    ["", "log", "No saved settings found, using defaults"],
    [null, "log", "No saved settings found, using defaults"],
    ["{broken", "error", "Failed to load settings from localStorage:"],
  ] as const)("%j gives the defaults and says so", (stored, level, line) => {
    const spies = consoleSpies();
    if (stored !== null) localStorage.setItem(STORAGE_KEY, stored);
    expect(loadSettings()).toEqual(DEFAULT_SETTINGS);
    expect(spies[level].mock.calls[0][0]).toBe(line);
  });

  it("fills every default around what is stored, and keeps unknown keys and whole lists", () => {
    consoleSpies();
    localStorage.setItem(
      STORAGE_KEY,
      JSON.stringify({
        general: { theme: "light", pagination: { defaultShowLimit: 50 } },
        movies: { editions: { parsers: [{ id: "a" }, { id: "b" }, { id: "c" }] } },
        future: { kept: true },
      }),
    );
    const loaded = loadSettings() as UiSettings & { future?: unknown };
    expect(loaded.general.theme).toBe("light");
    expect(loaded.general.safety).toEqual({ pathLengthCheck: true, reservedNamesCheck: true, permissionsCheck: true });
    expect(loaded.general.pagination).toEqual({ defaultMovieLimit: 200, defaultShowLimit: 50, defaultMusicLimit: 200 });
    expect(loaded.movies.editions.parsers.map((p) => p.id)).toEqual(["a", "b", "c"]);
    expect(loaded.movies.editions.mode).toBe("preserve");
    expect(loaded.templates).toEqual(DEFAULT_SETTINGS.templates);
    expect(loaded.future).toEqual({ kept: true });
  });

  it("a stored member of another type than its default's takes the default; unknown members stay", () => {
    consoleSpies();
    localStorage.setItem(
      STORAGE_KEY,
      JSON.stringify({
        general: { safety: null, pagination: { defaultShowLimit: "50" }, theme: "light" },
        movies: { collections: null, editions: { parsers: {} } },
        manualFixes: "none",
        future: null,
      }),
    );
    const loaded = loadSettings() as UiSettings & { future?: unknown };
    expect(loaded.general).toEqual({ ...DEFAULT_SETTINGS.general, theme: "light" });
    expect(loaded.movies).toEqual(DEFAULT_SETTINGS.movies);
    expect(loaded.manualFixes).toEqual([]);
    expect(loaded.future).toBeNull();
  });
});

function Probe({ onValue }: { onValue: (value: ReturnType<typeof useSettings>) => void }) {
  onValue(useSettings());
  return null;
}

function renderStore() {
  let current!: ReturnType<typeof useSettings>;
  const view = render(
    <SettingsProvider>
      <Probe onValue={(value) => (current = value)} />
    </SettingsProvider>,
  );
  return { view, get: () => current };
}

describe("SettingsProvider", () => {
  it("merges the file's copy over the local one at start, without counting it as a change or sending it", async () => {
    const spies = consoleSpies();
    const local = { manualFixes: [{ ratingKey: "1" }, { ratingKey: "2" }], general: { theme: "light" } };
    localStorage.setItem(STORAGE_KEY, JSON.stringify(local));
    const fake = installFakeBridge({
      get_settings: { ui: { manualFixes: [{ ratingKey: "9" }] }, auth: { plexToken: "SECRET-1" } },
      save_settings: null,
    });
    const store = renderStore();
    await waitFor(() => expect(store.get().nativeState).toBe("answered"));
    expect(store.get().settings.manualFixes).toEqual([{ ratingKey: "9" }]);
    expect(store.get().settings.general.theme).toBe("light");
    expect(store.get().settingsVersion).toBe(0);
    expect(fake.callsOf("save_settings")).toEqual([]);
    expect(JSON.parse(localStorage.getItem(STORAGE_KEY)!).manualFixes).toEqual([{ ratingKey: "9" }]);
    expect(fake.callsOf("get_settings")).toHaveLength(1);
    // The answer is written to the console, but never the access token.
    expect(everyLine(spies)).toContain("<redacted>");
    expect(everyLine(spies)).not.toContain("SECRET-1");
  });

  it("a member of the file's copy of another type than its default's takes the default", async () => {
    consoleSpies();
    installFakeBridge({ get_settings: { ui: { general: { pagination: null, theme: "light" }, tv: 3, templates: { movie: ["x"] } } } });
    const store = renderStore();
    await waitFor(() => expect(store.get().nativeState).toBe("answered"));
    expect(store.get().settings).toEqual({ ...DEFAULT_SETTINGS, general: { ...DEFAULT_SETTINGS.general, theme: "light" } });
    expect(JSON.parse(localStorage.getItem(STORAGE_KEY)!)).toEqual(store.get().settings);
  });

  it("without page settings in the file sends nothing until the first change; each change sends the whole object", async () => {
    consoleSpies();
    const fake = installFakeBridge({ get_settings: { pathMappings: [] }, save_settings: null });
    const store = renderStore();
    await waitFor(() => expect(store.get().nativeState).toBe("answered"));
    expect(store.get().settings).toEqual(DEFAULT_SETTINGS);
    expect(fake.callsOf("save_settings")).toEqual([]);

    const first = { ...DEFAULT_SETTINGS, general: { ...DEFAULT_SETTINGS.general, theme: "light" } };
    const second = { ...first, templates: { ...first.templates, movie: "{title}{ext}" } };
    act(() => store.get().updateSettings(first));
    act(() => store.get().updateSettings(second));
    expect(store.get().settingsVersion).toBe(2);
    expect(store.get().settings).toBe(second);
    expect(fake.callsOf("save_settings")).toEqual([{ settings: { ui: first } }, { settings: { ui: second } }]);
    expect(JSON.parse(localStorage.getItem(STORAGE_KEY)!)).toEqual(second);
  });

  it("keeps the local settings when the file cannot be read, and a failed native save changes nothing", async () => {
    const spies = consoleSpies();
    localStorage.setItem(STORAGE_KEY, JSON.stringify({ general: { theme: "system" } }));
    installFakeBridge({
      get_settings: () => Promise.reject("Failed to parse settings.json: syntax error"),
      save_settings: () => Promise.reject("Permission denied (os error 13)"),
    });
    const store = renderStore();
    await waitFor(() => expect(store.get().nativeState).toBe("failed"));
    expect(store.get().settings.general.theme).toBe("system");
    act(() => store.get().updateSettings(DEFAULT_SETTINGS));
    await waitFor(() => expect(everyLine(spies)).toContain("Permission denied (os error 13)"));
    expect(store.get().settings).toBe(DEFAULT_SETTINGS);
    expect(JSON.parse(localStorage.getItem(STORAGE_KEY)!)).toEqual(DEFAULT_SETTINGS);
  });

  it("offers the console handle with the latest settings and a reset", async () => {
    consoleSpies();
    const fake = installFakeBridge({ get_settings: {}, save_settings: null });
    localStorage.setItem(STORAGE_KEY, JSON.stringify({ manualFixes: [{ ratingKey: "1" }], extra: 1 }));
    const store = renderStore();
    const handle = () => (window as unknown as { kestrova: { settings: Record<string, () => unknown> } }).kestrova.settings;
    await waitFor(() => expect(store.get().nativeState).toBe("answered"));
    expect(handle().getCurrentSettings()).toBe(store.get().settings);
    act(() => void handle().resetToDefaults());
    expect(store.get().settings).toBe(DEFAULT_SETTINGS);
    expect(handle().getCurrentSettings()).toBe(DEFAULT_SETTINGS);
    expect(fake.callsOf("save_settings")).toEqual([{ settings: { ui: DEFAULT_SETTINGS } }]);
  });
});

describe("useSettings", () => {
  it("outside its provider says so", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => renderHook(() => useSettings())).toThrow("useSettings must be used within a SettingsProvider");
  });

  it("inside it gives the settings", () => {
    consoleSpies();
    installFakeBridge({ get_settings: {} });
    const wrapper = ({ children }: { children: ReactNode }) => <SettingsProvider>{children}</SettingsProvider>;
    expect(renderHook(() => useSettings(), { wrapper }).result.current.settings).toEqual(DEFAULT_SETTINGS);
  });
});
