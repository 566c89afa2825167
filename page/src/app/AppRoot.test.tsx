// @vitest-environment jsdom
import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../test/fakeBridge";
import { AppRoot, visibleScreen } from "./AppRoot";

const libraries = [
  { key: "1", type: "movie", title: "Films", roots: ["/data/movies"] },
  { key: "2", type: "show", title: "Series", roots: ["/data/tv"] },
  { key: "3", type: "artist", title: "Music", roots: ["/data/music"] },
];
const shows = { MediaContainer: { Directory: [{ ratingKey: "77", title: "The Expanse" }] } };

let fake: FakeBridge;
beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  fake = installFakeBridge(nativeSide());
});

// Home finds the two servers and is signed in from the credential store.
const found = [
  { name: "Plex (127.0.0.1)", address: "127.0.0.1:32400", machineIdentifier: null, owned: null },
  { name: "Plex (127.0.0.2)", address: "127.0.0.2:32400", machineIdentifier: null, owned: null },
];
const nativeSide = (more = {}) => ({
  get_settings: {
    pathMappings: ["/data/movies", "/data/tv", "/data/music"].map((root) => ({ server_id: "127.0.0.1", plex_root: root, local_root: "/mnt" + root })),
  },
  save_settings: null,
  plex_discover: found,
  secure_get_token: "token-1",
  list_libraries: libraries,
  fetch_tv_shows: shows,
  generate_mappings_checksum_cmd: "sum",
  load_show_mapping_cache: null,
  save_show_mapping_cache: null,
  fetch_show_episodes: { MediaContainer: { Metadata: [] } },
  ...more,
});

const user = () => userEvent.setup();
const heading = () => document.querySelector("header")!.textContent;
const openLibrary = async (title: string) =>
  user().click(
    within(screen.getAllByTestId("library-card").find((card) => card.textContent!.startsWith(title))!).getByRole("button", {
      name: "Open",
    }),
  );

async function continueWith(name: string) {
  await user().click(await screen.findByRole("radio", { name: new RegExp(name.replace(/[().]/g, "\\$&")) }));
  await screen.findByRole("button", { name: /Logout/ });
  await user().click(screen.getByRole("button", { name: /Continue/ }));
  await screen.findByText(/Films/);
}

describe("navigation", () => {
  it.each([
    ["movie", "Films"],
    ["artist", "Music"],
  ])("a %s library opens the preview, and Back leads to the libraries", async (_type, title) => {
    render(<AppRoot />);
    await continueWith("Plex (127.0.0.1)");
    expect(fake.callsOf("list_libraries")).toEqual([{ server: "127.0.0.1:32400", token: "token-1" }]);
    await openLibrary(title);
    expect(screen.getByTestId("preview-scope").textContent).toMatch(new RegExp(`^Server: Plex \\(127\\.0\\.0\\.1\\) — Library: ${title} — Local folder:`));
    await user().click(screen.getByRole("button", { name: "Back" }));
    expect(heading()).toContain("Libraries");
    expect(fake.titles).toEqual(["Kestrova — Home", "Kestrova — Libraries", "Kestrova — Preview", "Kestrova — Libraries"]);
  });

  it("a show library goes through the shows; the chosen show reaches the preview once, Back leads to the shows", async () => {
    render(<AppRoot />);
    await continueWith("Plex (127.0.0.1)");
    await openLibrary("Series");
    expect(heading()).toContain("Shows");
    expect(fake.callsOf("fetch_tv_shows")).toEqual([
      { server: "127.0.0.1:32400", libraryKey: "2", token: "token-1", start: 0, size: 20, query: null },
    ]);
    await user().click(await screen.findByRole("button", { name: "The Expanse" }));
    expect(screen.getByTestId("preview-scope").textContent).toMatch(/^Server: Plex \(127\.0\.0\.1\) — Library: Series — Show: The Expanse — Local folder:/);
    expect(window.__initialShow).toBeUndefined();
    await user().click(screen.getByRole("button", { name: "Back" }));
    expect(heading()).toContain("Shows");
    expect(fake.titles.at(-1)).toBe("Kestrova — Shows");
  });

  it("Home through the window, then another server: that server's libraries", async () => {
    render(<AppRoot />);
    await continueWith("Plex (127.0.0.1)");
    await openLibrary("Films");
    act(() => window.__goto_home!());
    expect(heading()).toContain("Kestrova");
    await continueWith("Plex (127.0.0.2)");
    expect(heading()).toContain("Libraries");
    expect(screen.getByText(/Plex \(127\.0\.0\.2\)/)).toBeTruthy();
    expect(fake.callsOf("list_libraries").at(-1)).toEqual({ server: "127.0.0.2:32400", token: "token-1" });
  });

  it("opening and closing the settings keeps the screen below as it was", async () => {
    render(<AppRoot />);
    await continueWith("Plex (127.0.0.1)");
    await user().click(screen.getByRole("button", { name: "Map Paths" }));
    const field = await screen.findByRole("textbox", { name: "Local path for /data/tv" });
    await waitFor(() => expect((field as HTMLInputElement).value).toBe("/mnt/data/tv"));
    await user().type(field, "/x");
    act(() => window.__goto_settings!());
    expect(screen.getByRole("dialog", { name: "Settings" })).toBeTruthy();
    act(() => window.__goto_settings!()); // already open: nothing changes
    expect(screen.getAllByRole("dialog", { name: "Settings" })).toHaveLength(1);
    await user().click(screen.getByRole("button", { name: "Close (unsaved changes will be lost)" }));
    expect(screen.queryByRole("dialog", { name: "Settings" })).toBeNull();
    expect(screen.getByRole("dialog", { name: "Map Plex Paths" })).toBeTruthy();
    expect((screen.getByRole("textbox", { name: "Local path for /data/tv" }) as HTMLInputElement).value).toBe("/mnt/data/tv/x");
    expect(fake.callsOf("list_libraries")).toHaveLength(1);
  });

  it("shows a failed command's text on the screen", async () => {
    fake = installFakeBridge(nativeSide({ list_libraries: () => Promise.reject("list_libraries is not available yet") }));
    render(<AppRoot />);
    await user().click(await screen.findByRole("radio", { name: /127\.0\.0\.1/ }));
    await screen.findByRole("button", { name: /Logout/ });
    await user().click(screen.getByRole("button", { name: /Continue/ }));
    expect((await screen.findByRole("alert")).textContent).toBe("Error: list_libraries is not available yet");
  });

  it("marks when the settings file has answered", async () => {
    const { container } = render(<AppRoot />);
    await waitFor(() => expect(container.firstElementChild!.getAttribute("data-native-status")).toBe("answered"));
  });
});

describe("visibleScreen", () => {
  it.each([
    ["libraries", false, false, "home"],
    ["libraries", true, false, "libraries"],
    ["shows", true, false, "home"],
    ["preview", false, true, "home"],
    ["preview", true, true, "preview"],
    ["home", true, true, "home"],
  ] as const)("%s with server %s, library %s shows %s", (screenName, hasServer, hasLibrary, expected) => {
    expect(visibleScreen(screenName, hasServer, hasLibrary)).toBe(expected);
  });
});
