// @vitest-environment jsdom
import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../test/fakeBridge";
import { settingsWith } from "../test/settings";
import { fileHandlingResults, MiscTab } from "./MiscTab";
import type { UiSettings } from "../base/settingsModel";

let fake: FakeBridge;
let latest: UiSettings;
beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

function Tab() {
  const [settings, setSettings] = useState(settingsWith());
  latest = settings;
  return <MiscTab settings={settings} onChange={(misc) => setSettings({ ...settings, misc })} />;
}
const user = () => userEvent.setup();

describe("reset cache dialog", () => {
  it("Cancel calls nothing", async () => {
    fake = installFakeBridge();
    render(<Tab />);
    await user().click(screen.getByRole("button", { name: "Reset Cache" }));
    expect(screen.getByText("Are you sure you want to reset all cached library data? This will require re-analyzing show locations on next load.")).toBeTruthy();
    await user().click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(fake.calls).toEqual([]);
  });

  it.each([
    [null, "Cache cleared successfully!", false],
    [() => Promise.reject("locked"), "Failed to clear cache. Check console for details.", true],
  ])("OK clears the caches (%#)", async (answer, text, staysOpen) => {
    fake = installFakeBridge({ clear_all_show_mapping_caches: answer });
    render(<Tab />);
    await user().click(screen.getByRole("button", { name: "Reset Cache" }));
    await user().click(screen.getByRole("button", { name: "OK" }));
    await waitFor(() => expect(fake.messages).toEqual([text]));
    expect(screen.queryByRole("alertdialog") !== null).toBe(staysOpen);
  });
});

describe("cache path", () => {
  it.each([
    ["/home/u/.cache/kestrova", "Cache directory: /home/u/.cache/kestrova"],
    [undefined, "Cache directory: unknown"],
  ])("%s", async (path, text) => {
    fake = installFakeBridge(path ? { get_cache_directory_path: path } : {});
    render(<Tab />);
    await user().click(screen.getByRole("button", { name: "Show Cache Path" }));
    await waitFor(() => expect(fake.messages).toEqual([text]));
  });
});

describe("rows and example", () => {
  it("edits build the whole section and the example follows", async () => {
    installFakeBridge();
    render(<Tab />);
    const lines = () => screen.getAllByTestId("example-result").map((line) => line.textContent);
    expect(lines()).toEqual(["✅ Left in place", "⏭️ WARNING (skipped)", "⏭️ WARNING (skipped)", "🟥 ERROR (reserved)"]);
    await user().click(within(screen.getByRole("radiogroup", { name: "Unmatched Files" })).getByRole("radio", { name: "Delete (⚠ confirm)" }));
    await user().click(screen.getByRole("switch", { name: "Reserved names check" }));
    await user().selectOptions(screen.getByLabelText("Brackets (< >)"), "[]");
    expect(latest.misc.unmatchedHandling).toBe("delete");
    expect(latest.misc.warnings).toEqual({ pathLength: true, reservedNames: false, nonMediaDetection: true });
    expect(latest.misc.characterReplacement).toEqual({ separators: "-", quotes: "'", wildcards: "-", brackets: "[]", general: "-" });
    expect(lines()).toEqual(["🗑️ WARNING (deleted)", "⏭️ WARNING (skipped)", "⏭️ WARNING (skipped)", "✅ GOOD (processed)"]);
  });

  it("unknown values show an empty result line", () => {
    const misc = settingsWith((s) => {
      s.misc.unmatchedHandling = "archive";
      s.misc.nonMediaHandling = "toString";
    }).misc;
    expect(fileHandlingResults(misc).map((line) => line.text)).toEqual(["", "", "", "🟥 ERROR (reserved)"]);
  });
});
