// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { ThemeProvider } from "../kit/theme";
import { installFakeBridge, type FakeBridge } from "../test/fakeBridge";
import { settingsWith } from "../test/settings";
import { DEFAULT_SETTINGS, type UiSettings } from "../base/settingsModel";
import { importSettings, LAST_TAB_KEY, SettingsModal } from "./SettingsModal";
import { deepMergeSettings } from "../base/settingsMerge";
import { SettingsProvider, STORAGE_KEY, useSettings } from "../base/settingsStore";

let fake: FakeBridge;
let saved: string | null;
beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  saved = null;
  fake = installFakeBridge({ get_settings: {}, save_settings: null, write_text_file: null }, { saveDialog: async () => saved });
});

let current: UiSettings;
function Probe() {
  current = useSettings().settings;
  return null;
}

function Harness() {
  const [open, setOpen] = useState(true);
  return (
    <SettingsProvider>
      <ThemeProvider>
        <Probe />
        {open ? <SettingsModal onClose={() => setOpen(false)} /> : <p>closed</p>}
      </ThemeProvider>
    </SettingsProvider>
  );
}

const user = () => userEvent.setup();
const dialog = () => screen.queryByRole("dialog", { name: "Settings" });
const changeSomething = () => user().click(screen.getByRole("switch", { name: "Preview before renaming" }));

describe("closing", () => {
  it("Escape without a change closes at once", async () => {
    render(<Harness />);
    await user().keyboard("{Escape}");
    expect(dialog()).toBeNull();
    expect(screen.queryByText("Unsaved Changes")).toBeNull();
  });

  it("Escape after a change asks; Cancel keeps the change, Close Without Saving discards it", async () => {
    render(<Harness />);
    expect(screen.getByText("Settings are up to date")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Close" })).toBeTruthy();
    await changeSomething();
    expect(screen.getByText("You have unsaved changes")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Cancel" })).toBeTruthy();
    await user().keyboard("{Escape}");
    expect(screen.getByText("Unsaved Changes")).toBeTruthy();
    expect(screen.getByText("You have unsaved changes. Are you sure you want to close without saving?")).toBeTruthy();
    await user().click(screen.getByRole("alertdialog").querySelector("button")!);
    expect(screen.queryByText("Unsaved Changes")).toBeNull();
    expect(screen.getByRole("switch", { name: "Preview before renaming" }).getAttribute("aria-checked")).toBe("false");
    await user().click(screen.getByTitle("Close (unsaved changes will be lost)"));
    await user().click(screen.getByRole("button", { name: "Close Without Saving" }));
    expect(dialog()).toBeNull();
    expect(current.general.previewBeforeRename).toBe(true);
  });

  it("Save & Close hands the working copy to the store; without a change it only closes", async () => {
    render(<Harness />);
    expect((screen.getByRole("button", { name: "Save & Close" }) as HTMLButtonElement).disabled).toBe(true);
    await changeSomething();
    await user().click(screen.getByRole("button", { name: "Save & Close" }));
    expect(dialog()).toBeNull();
    expect(current.general.previewBeforeRename).toBe(false);
    expect(JSON.parse(localStorage.getItem(STORAGE_KEY)!).general.previewBeforeRename).toBe(false);
  });

  it("the header's theme toggle stores at once and keeps pending edits", async () => {
    render(<Harness />);
    await changeSomething();
    await user().click(screen.getByTitle("Toggle theme"));
    expect(current.general.theme).toBe("light");
    expect(screen.getByRole("switch", { name: "Preview before renaming" }).getAttribute("aria-checked")).toBe("false");
    await user().click(screen.getByRole("button", { name: "Save & Close" }));
    expect(current.general).toMatchObject({ theme: "light", previewBeforeRename: false });
  });
});

describe("tabs", () => {
  it("the chosen tab is remembered for the next opening", async () => {
    const { unmount } = render(<Harness />);
    await user().click(screen.getByRole("tab", { name: "Misc" }));
    expect(localStorage.getItem(LAST_TAB_KEY)).toBe("misc");
    unmount();
    render(<Harness />);
    expect(screen.getByRole("tab", { name: "Misc" }).getAttribute("aria-selected")).toBe("true");
    expect(screen.getByText("Unmatched Files")).toBeTruthy();
  });

  it("an unknown stored tab marks none and shows nothing", () => {
    localStorage.setItem(LAST_TAB_KEY, "advanced");
    render(<Harness />);
    expect(screen.getAllByRole("tab").filter((t) => t.getAttribute("aria-selected") === "true")).toEqual([]);
    expect(screen.getByTestId("settings-content").textContent).toBe("");
  });
});

describe("export", () => {
  it("a cancelled dialog writes and shows nothing", async () => {
    render(<Harness />);
    await user().click(screen.getByRole("button", { name: "Export" }));
    expect(fake.callsOf("write_text_file")).toEqual([]);
    expect(fake.messages).toEqual([]);
  });

  it("writes the working copy, indented by two, to the path exactly as chosen", async () => {
    saved = "/tmp/my-settings";
    render(<Harness />);
    await changeSomething();
    await user().click(screen.getByRole("button", { name: "Export" }));
    await waitFor(() => expect(fake.messages).toEqual(["Settings exported successfully!"]));
    const [args] = fake.callsOf("write_text_file");
    expect(args!.path).toBe("/tmp/my-settings");
    const contents = args!.contents as string;
    expect(contents).toBe(JSON.stringify(JSON.parse(contents), null, 2));
    expect(JSON.parse(contents).general.previewBeforeRename).toBe(false);
    expect(contents).not.toMatch(/"auth"|plexToken/);
  });

  it("a failed write reports", async () => {
    saved = "/tmp/x.json";
    fake = installFakeBridge({ get_settings: {}, save_settings: null }, { saveDialog: async () => saved });
    render(<Harness />);
    await user().click(screen.getByRole("button", { name: "Export" }));
    await waitFor(() => expect(fake.messages).toEqual(["Failed to export settings. Please try again."]));
  });
});

describe("import", () => {
  const importText = async (text: string) => {
    const file = new File([text], "s.json", { type: "application/json" });
    await user().upload(screen.getByTestId("settings-import-file") as HTMLInputElement, file);
  };

  it("a partial section changes only the members it names; the rest keep their current values", async () => {
    localStorage.setItem(
      STORAGE_KEY,
      JSON.stringify(settingsWith((s) => {
        s.general.authPersistence = "file";
        s.general.pagination.defaultMovieLimit = 40;
        s.tv.seasonFolders = false;
      })),
    );
    render(<Harness />);
    const before = structuredClone(current);
    await importText('{"general":{"theme":"light","pagination":{"defaultShowLimit":7}},"tv":{}}');
    await waitFor(() => expect(fake.messages).toEqual(["Settings imported successfully!"]));
    expect(screen.getByText("You have unsaved changes")).toBeTruthy();
    await user().click(screen.getByRole("button", { name: "Save & Close" }));
    expect(current).toEqual({
      ...before,
      general: { ...before.general, theme: "light", pagination: { ...before.general.pagination, defaultShowLimit: 7 } },
    });
  });

  it.each([["not json"], ["[1,2]"], ['"text"'], ["3"], ["true"]])("%s is refused and changes nothing", async (text) => {
    render(<Harness />);
    await importText(text);
    await waitFor(() =>
      expect(fake.messages).toEqual(["Failed to parse settings JSON. Please check the file format and try again."]),
    );
    expect(screen.getByText("Settings are up to date")).toBeTruthy();
  });

  it("JSON null changes nothing but counts as a change", async () => {
    render(<Harness />);
    await importText("null");
    await waitFor(() => expect(fake.messages).toEqual(["Settings imported successfully!"]));
    expect(screen.getByText("You have unsaved changes")).toBeTruthy();
  });

  it("prototype keys are skipped and pollute nothing", () => {
    const next = importSettings(settingsWith(), '{"__proto__":{"polluted":true},"constructor":{"x":1},"general":{"__proto__":{"polluted":true}}}');
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(Object.getPrototypeOf(next)).toBe(Object.prototype);
    expect((next as unknown as Record<string, unknown>).polluted).toBeUndefined();
    expect(next.general).toEqual(DEFAULT_SETTINGS.general);
    expect(Object.hasOwn(next, "constructor")).toBe(false);
  });

  it("a member of another type than the one it replaces keeps its value; the tabs still show, unknown members stay", async () => {
    render(<Harness />);
    await importText('{"movies":{"collections":null,"ids":"none"},"general":5,"tv":{"subtitles":"x","later":null},"extra":{"a":1}}');
    await waitFor(() => expect(fake.messages).toEqual(["Settings imported successfully!"]));
    for (const tab of ["Movies", "TV Shows", "General"]) await user().click(screen.getByRole("tab", { name: tab }));
    await user().click(screen.getByRole("button", { name: "Save & Close" }));
    expect(current.movies).toEqual({ ...DEFAULT_SETTINGS.movies, ids: "none" });
    expect(current.general).toEqual(DEFAULT_SETTINGS.general);
    expect(current.tv).toEqual({ ...DEFAULT_SETTINGS.tv, later: null });
    expect((current as unknown as Record<string, unknown>).extra).toEqual({ a: 1 });
  });

  it("unknown members are added", () => {
    const next = importSettings(settingsWith(), '{"extra":{"a":1},"manualFixes":[]}') as unknown as Record<string, unknown>;
    expect(next.extra).toEqual({ a: 1 });
  });
});

describe("an import and the sign-in", () => {
  /** A settings file that merges every save as the native side does, holding a token of the file choice. */
  function settingsFile(authPersistence: string) {
    const stored = settingsWith((s) => {
      s.general.authPersistence = authPersistence as UiSettings["general"]["authPersistence"];
    });
    localStorage.setItem(STORAGE_KEY, JSON.stringify(stored));
    const document: Record<string, unknown> = { ui: stored, auth: { plexToken: "tok-FILE" } };
    fake = installFakeBridge({
      get_settings: () => structuredClone(document),
      save_settings: (args: Record<string, unknown> | undefined) => void Object.assign(document, deepMergeSettings(document, args?.settings)),
      secure_get_token: "tok-STORE",
      secure_save_token: null,
      secure_clear_token: null,
    });
    return document;
  }
  const tokenCalls = () => fake.calls.filter((c) => c.name.startsWith("secure_") || (c.name === "save_settings" && "auth" in (c.args?.settings as object)));

  async function importAndSave(text: string) {
    render(<Harness />);
    await waitFor(() => expect(fake.callsOf("get_settings").length).toBeGreaterThan(0));
    const file = new File([text], "s.json", { type: "application/json" });
    await user().upload(screen.getByTestId("settings-import-file") as HTMLInputElement, file);
    await waitFor(() => expect(fake.messages).toEqual(["Settings imported successfully!"]));
    await user().click(screen.getByRole("button", { name: "Save & Close" }));
  }

  it.each(["file", "none", "secure"])(
    "a general of only a theme changes the theme and nothing else; the persistence %s and the stored token stay",
    async (choice) => {
      const document = settingsFile(choice);
      await importAndSave('{"general":{"theme":"light"}}');
      expect(current.general).toEqual({ ...settingsWith().general, authPersistence: choice, theme: "light" });
      expect((document.ui as UiSettings).general.authPersistence).toBe(choice);
      expect(document.auth).toEqual({ plexToken: "tok-FILE" });
      expect(tokenCalls()).toEqual([]);
    },
  );

  it.each([
    ["a section of another kind", '{"general":"light"}'],
    ["a choice of another kind", '{"general":{"authPersistence":null}}'],
  ])("%s leaves the persistence as it is", async (_case, text) => {
    settingsFile("file");
    await importAndSave(text);
    expect(current.general.authPersistence).toBe("file");
  });

  it("a file naming the persistence chooses it as General does, and still moves no token by itself", async () => {
    const document = settingsFile("file");
    await importAndSave('{"general":{"authPersistence":"none"}}');
    expect(current.general.authPersistence).toBe("none");
    expect((document.ui as UiSettings).general.authPersistence).toBe("none");
    expect(document.auth).toEqual({ plexToken: "tok-FILE" });
    expect(tokenCalls()).toEqual([]);
  });
});

describe("the overlay on the page", () => {
  it("hides the body's overflow while open and restores it", async () => {
    document.body.style.overflow = "auto";
    render(<Harness />);
    expect(document.body.style.overflow).toBe("hidden");
    fireEvent.keyDown(window, { key: "Escape" });
    await screen.findByText("closed");
    expect(document.body.style.overflow).toBe("auto");
  });
});

describe("edition parsers", () => {
  let asked: string[];
  let answer: boolean;
  beforeEach(() => {
    asked = [];
    answer = false;
    fake = installFakeBridge(
      { get_settings: {}, save_settings: null },
      {
        confirm: async (text) => {
          asked.push(text);
          return answer;
        },
      },
    );
    localStorage.setItem(LAST_TAB_KEY, "movies");
  });

  const parsersDialog = () => screen.queryByRole("dialog", { name: "Edition Parser Settings" });
  const group = (name: string) => within(screen.getByRole("region", { name }));
  const openParsers = async () => {
    render(<Harness />);
    await user().click(screen.getByRole("button", { name: "Configure" }));
    expect(parsersDialog()).toBeTruthy();
  };
  const enabledIds = () => current.movies.editions.parsers.filter((p) => p.enabled).map((p) => p.id);

  it("lists the parsers by group; Deselect All under Technical Editions leaves the content parsers alone", async () => {
    await openParsers();
    expect(group("Content Editions").getAllByRole("switch")).toHaveLength(16);
    expect(group("Technical Editions").getAllByRole("switch").map((s) => s.getAttribute("aria-label"))).toEqual([
      "IMAX Edition", "4K Edition", "HDR Edition", "Dolby Atmos Edition", "Blu-ray Edition", "DVD Edition", "Web Edition", "HDTV Edition",
    ]);
    await user().click(group("Technical Editions").getByRole("button", { name: "Select All" }));
    await user().click(group("Content Editions").getByRole("switch", { name: "Gold Edition" }));
    await user().click(group("Technical Editions").getByRole("button", { name: "Deselect All" }));
    await user().click(screen.getByRole("button", { name: "Done" }));
    expect(parsersDialog()).toBeNull();
    expect(asked).toEqual([]);
    expect(screen.getByText("You have unsaved changes")).toBeTruthy();
    await user().click(screen.getByRole("button", { name: "Save & Close" }));
    const contentIds = DEFAULT_SETTINGS.movies.editions.parsers.filter((p) => p.category === "content").map((p) => p.id);
    expect(enabledIds()).toEqual(contentIds.filter((id) => id !== "gold"));
  });

  it("Cancel after a change asks, and closes only when confirmed; the change stays in the working copy", async () => {
    await openParsers();
    await user().click(screen.getByRole("switch", { name: "4K Edition" }));
    await user().click(within(parsersDialog()!).getByRole("button", { name: "Cancel" }));
    expect(asked).toEqual(["You have unsaved changes. Are you sure you want to close without saving?"]);
    expect(parsersDialog()).toBeTruthy();
    answer = true;
    await user().click(screen.getByTestId("edition-parsers-backdrop"));
    await waitFor(() => expect(parsersDialog()).toBeNull());
    expect(asked).toHaveLength(2);
    await user().click(screen.getByRole("button", { name: "Save & Close" }));
    expect(enabledIds()).toContain("4k");
  });

  it("Cancel and the close button ask even with nothing changed; declined, the dialog stays", async () => {
    await openParsers();
    await user().click(within(parsersDialog()!).getByTitle("Close (unsaved changes will be lost)"));
    await waitFor(() => expect(asked).toEqual(["You have unsaved changes. Are you sure you want to close without saving?"]));
    expect(parsersDialog()).toBeTruthy();
    answer = true;
    await user().click(within(parsersDialog()!).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(parsersDialog()).toBeNull());
    expect(asked).toHaveLength(2);
    expect(screen.getByText("Settings are up to date")).toBeTruthy();
  });

  it("a stored parser list with an element that is no parser is the default list: the dialog lists the 24", async () => {
    localStorage.setItem(STORAGE_KEY, JSON.stringify({ movies: { editions: { parsers: [null, { id: "x" }] } } }));
    await openParsers();
    expect(within(parsersDialog()!).getAllByRole("switch")).toHaveLength(24);
  });

  it("Escape while it is open runs the overlay's close request", async () => {
    await openParsers();
    await user().keyboard("{Escape}");
    expect(dialog()).toBeNull();

    cleanup();
    await openParsers();
    await user().click(screen.getByRole("switch", { name: "Web Edition" }));
    await user().keyboard("{Escape}");
    expect(screen.getByText("Unsaved Changes")).toBeTruthy();
    expect(asked).toEqual([]);
    await user().click(screen.getByRole("button", { name: "Close Without Saving" }));
    expect(dialog()).toBeNull();
    expect(parsersDialog()).toBeNull();
    expect(enabledIds()).not.toContain("web");
  });
});
