// @vitest-environment jsdom
import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { LibrarySection, StoredPathMapping } from "../base/bridge";
import { SettingsProvider } from "../base/settingsStore";
import { ThemeProvider } from "../kit/theme";
import { installFakeBridge, type Answer } from "../test/fakeBridge";
import { LibrarySelection } from "./LibrarySelection";
import { setCurrentPlexToken } from "../base/plexToken";

const server = { name: "Attic NAS", address: "http://10.0.0.3:32400", machineIdentifier: "m-1" };

beforeEach(() => {
  for (const level of ["debug", "log", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});

function show(answers: Record<string, Answer>, onSelectLibrary = vi.fn()) {
  const fake = installFakeBridge({ get_settings: {}, ...answers });
  render(
    <SettingsProvider>
      <ThemeProvider>
        <LibrarySelection server={server} onBack={() => {}} onSelectLibrary={onSelectLibrary} />
      </ThemeProvider>
    </SettingsProvider>,
  );
  return { fake, onSelectLibrary };
}

const card = (title: string) => screen.getAllByTestId("library-card").find((element) => element.textContent!.startsWith(title))!;
const badge = (title: string) => (within(card(title)).queryByText("Mapped") ? "Mapped" : "Needs Mapping");
const openButton = (title: string) => within(card(title)).getByRole("button", { name: "Open" }) as HTMLButtonElement;
const mapping = (plex_root: string, server_id = "m-1"): StoredPathMapping => ({ server_id, plex_root, local_root: "/mnt/x" });

describe("badges", () => {
  it.each([
    ["the exact root of this server", ["/data/tv"], [mapping("/data/tv")], "Mapped"],
    ["two roots, one mapped", ["/data/tv", "/data/tv2"], [mapping("/data/tv2")], "Mapped"],
    ["another letter case", ["/data/TV"], [mapping("/data/tv")], "Needs Mapping"],
    ["the other slash direction", ["D:\\TV"], [mapping("D:/TV")], "Needs Mapping"],
    ["a trailing slash", ["/data/tv"], [mapping("/data/tv/")], "Needs Mapping"],
    ["stored under another server id", ["/data/tv"], [mapping("/data/tv", "10.0.0.3")], "Needs Mapping"],
    ["no roots", [], [mapping("/data/tv")], "Needs Mapping"],
  ])("%s → %s", async (_case, roots, pathMappings, expected) => {
    show({ list_libraries: [{ key: "2", type: "show", title: "Series", roots }], get_settings: { pathMappings } });
    await screen.findByText("Series");
    expect(badge("Series")).toBe(expected);
    expect(openButton("Series").disabled).toBe(expected !== "Mapped");
  });

  it("the second line counts the roots; a library without roots shows 0", async () => {
    show({
      list_libraries: [
        { key: "1", type: "movie", title: "Films", roots: ["/a", "/b"] },
        { key: "9", type: "artist", title: "Music", roots: null },
      ],
    });
    await screen.findByText("Films");
    expect(within(card("Films")).getByText("movie — Section 1 — 2 root(s)")).toBeTruthy();
    expect(within(card("Music")).getByText("artist — Section 9 — 0 root(s)")).toBeTruthy();
  });

  it("a failing get_settings marks every card \"Needs Mapping\"", async () => {
    show({
      list_libraries: [{ key: "2", type: "show", title: "Series", roots: ["/data/tv"] }],
      get_settings: () => Promise.reject("settings unreadable"),
    });
    await screen.findByText("Series");
    expect(badge("Series")).toBe("Needs Mapping");
    expect(openButton("Series").disabled).toBe(true);
  });
});

describe("loading", () => {
  it("an empty answer: \"No libraries found.\", no error, Map Paths still there", async () => {
    show({ list_libraries: [] });
    await screen.findByText("No libraries found.");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByRole("button", { name: "Map Paths" })).toBeTruthy();
  });

  it("a failure: \"Error: \" and its text, no cards, no \"No libraries found.\"; Map Paths opens the dialog", async () => {
    show({ list_libraries: () => Promise.reject("Failed to list libraries: connection refused") });
    expect((await screen.findByRole("alert")).textContent).toBe("Error: Failed to list libraries: connection refused");
    expect(screen.queryByText("No libraries found.")).toBeNull();
    await userEvent.setup().click(screen.getByRole("button", { name: "Map Paths" }));
    expect(screen.getByText("No libraries found. Try reloading libraries or ensure the Plex token is valid.")).toBeTruthy();
  });

  it.each([
    ["signed in", "tok-1"],
    ["signed out", null],
  ])("%s: list_libraries gets the address as stored and token %s", async (_case, token) => {
    setCurrentPlexToken(token);
    const { fake } = show({ list_libraries: [] });
    await screen.findByText("No libraries found.");
    expect(fake.callsOf("list_libraries")).toEqual([{ server: "http://10.0.0.3:32400", token }]);
    expect(fake.titles).toEqual(["Kestrova — Libraries"]);
  });

  it("titles and the server card are text, not markup", async () => {
    show({ list_libraries: [{ key: "1", type: "movie", title: "<i>x</i>", roots: [] }] });
    await screen.findByText("<i>x</i>");
    expect(document.querySelector("main i")).toBeNull();
    expect(screen.getByRole("tooltip", { hidden: true }).textContent).toBe("Server: Attic NAS (http://10.0.0.3:32400)");
  });
});

describe("choosing and mapping", () => {
  it("Open hands the library entry on", async () => {
    const { onSelectLibrary } = show({
      list_libraries: [{ key: 2, type: "show", title: "Series", roots: ["/data/tv"], extra: 1 }],
      get_settings: { pathMappings: [mapping("/data/tv")] },
    });
    await screen.findByText("Series");
    await userEvent.setup().click(openButton("Series"));
    expect(onSelectLibrary).toHaveBeenCalledWith({ key: "2", type: "show", title: "Series", roots: ["/data/tv"] } satisfies LibrarySection);
  });

  it("after Save the badges follow the new mappings without a new list_libraries", async () => {
    let pathMappings: StoredPathMapping[] = [];
    const { fake } = show({
      list_libraries: [{ key: "2", type: "show", title: "Series", roots: ["/data/tv"] }],
      get_settings: () => ({ pathMappings }),
      save_settings: (args: Record<string, unknown> | undefined) => {
        pathMappings = (args!.settings as { pathMappings: StoredPathMapping[] }).pathMappings;
        return null;
      },
      invalidate_show_mapping_cache: null,
    });
    await screen.findByText("Series");
    expect(badge("Series")).toBe("Needs Mapping");
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Map Paths" }));
    await user.type(screen.getByRole("textbox", { name: "Local path for /data/tv" }), "/mnt/tv");
    await user.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(badge("Series")).toBe("Mapped"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(fake.callsOf("list_libraries")).toHaveLength(1);
    expect(pathMappings).toEqual([{ server_id: "m-1", plex_root: "/data/tv", local_root: "/mnt/tv" }]);
  });
});
