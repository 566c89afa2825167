// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LibrarySection } from "../base/bridge";
import { SettingsProvider } from "../base/settingsStore";
import { ThemeProvider } from "../kit/theme";
import { installFakeBridge, type Answer } from "../test/fakeBridge";
import { setCurrentPlexToken } from "../base/plexToken";
import { ShowSelection } from "./ShowSelection";

const server = { name: "Attic NAS", address: "http://127.0.0.1:32400", machineIdentifier: "m-1" };
const library: LibrarySection = { key: "2", type: "show", title: "Series", roots: ["/data/tv"] };
const searchKey = "showSearch-http://127.0.0.1:32400-2";
const scrollKey = "showScroll-http://127.0.0.1:32400-2";

type Show = Record<string, unknown>;
const named = (count: number, prefix = "Show") =>
  Array.from({ length: count }, (_, i): Show => ({ ratingKey: `${prefix}-${i + 1}`, title: `${prefix} ${i + 1}` }));

/** A server library: pages by start and size, searches titles by the query. */
function serverOf(library: Show[]) {
  return (args: Record<string, unknown> | undefined) => {
    const query = (args?.query as string | null) ?? null;
    const matching = query === null ? library : library.filter((show) => String(show.title).toLowerCase().includes(query.toLowerCase()));
    const start = Number(args?.start ?? 0);
    return { MediaContainer: { Directory: matching.slice(start, start + Number(args?.size ?? 20)) } };
  };
}

beforeEach(() => {
  for (const level of ["debug", "log", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
  setCurrentPlexToken("tok");
});
afterEach(() => {
  vi.useRealTimers();
});

function show(answers: Record<string, Answer>) {
  const onSelectShow = vi.fn();
  // The native cache store: what is saved is loaded next time.
  let saved: unknown = null;
  const fake = installFakeBridge({
    get_settings: { pathMappings: [{ server_id: "m-1", plex_root: "/data/tv", local_root: "/mnt/tv" }] },
    generate_mappings_checksum_cmd: "sum-1",
    load_show_mapping_cache: () => saved,
    save_show_mapping_cache: (args: Record<string, unknown> | undefined) => void (saved = args?.cache),
    // A show whose rating key ends in "x" lies outside the library's folders.
    fetch_show_episodes: (args: Record<string, unknown> | undefined) => {
      const folder = String(args?.showRatingKey).endsWith("x") ? "/elsewhere" : "/data/tv";
      return { MediaContainer: { Metadata: [{ Media: [{ Part: [{ file: `${folder}/${String(args?.showRatingKey)}/e1.mkv` }] }] }] } };
    },
    fetch_plex_image: "data:image/jpeg;base64,AAAA",
    ...answers,
  });
  render(
    <SettingsProvider>
      <ThemeProvider>
        <ShowSelection server={server} library={library} onBack={() => {}} onSelectShow={onSelectShow} />
      </ThemeProvider>
    </SettingsProvider>,
  );
  return { fake, onSelectShow };
}

const titles = () => screen.queryAllByTestId("show-card").map((card) => within(card).getAllByRole("button").at(-1)!.textContent);
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const type = (text: string) => fireEvent.change(screen.getByRole("textbox", { name: "Quick search" }), { target: { value: text } });
const tvCalls = (fake: ReturnType<typeof show>["fake"]) =>
  fake.callsOf("fetch_tv_shows").map((args) => ({ start: args?.start, query: args?.query }));

describe("listing", () => {
  it("an empty library: \"No shows found.\", no Load more, no pager", async () => {
    show({ fetch_tv_shows: { MediaContainer: {} } });
    await screen.findByText("No shows found.");
    expect(screen.queryByRole("button", { name: "Load more" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Prev" })).toBeNull();
  });

  it("the cards: unmapped marked, the creators line, titles as text; the first load's arguments", async () => {
    const cached = {
      lastUpdated: 1,
      mappingsChecksum: "sum-1",
      shows: {
        "7": { isMapped: true, location: "/data/tv/a", lastChecked: 1, creators: ["Ann", "Ben", "Cy"], genre: "Drama", yearsRunning: "2019-2021", studio: "Blue" },
      },
    };
    const { fake, onSelectShow } = show({
      load_show_mapping_cache: () => cached,
      fetch_tv_shows: { MediaContainer: { Directory: [{ ratingKey: "7", title: "Andor" }, { ratingKey: "8x", title: "<img src=x onerror=alert(1)>" }] } },
    });
    await screen.findByText("Andor");
    const [andor, odd] = screen.getAllByTestId("show-card");
    expect(within(andor).getByText("Creators: Ann, Ben +1 more")).toBeTruthy();
    expect(within(andor).getByText("Drama")).toBeTruthy();
    expect(within(andor).getByText("(2019-2021)")).toBeTruthy();
    expect(within(andor).queryByText("Unmapped")).toBeNull();
    expect(odd.dataset.unmapped).toBe("true");
    expect(within(odd).getByText("Unmapped")).toBeTruthy();
    expect(within(odd).getByText("<img src=x onerror=alert(1)>")).toBeTruthy();
    expect(odd.querySelector("img[src='x']")).toBeNull();
    expect(fake.callsOf("fetch_tv_shows")).toEqual([
      { server: server.address, libraryKey: "2", token: "tok", start: 0, size: 20, query: null },
    ]);
    expect(fake.callsOf("fetch_show_episodes").map((args) => args?.showRatingKey)).toEqual(["8x"]);
    fireEvent.click(button("Andor"));
    expect(onSelectShow).toHaveBeenCalledWith(expect.objectContaining({ ratingKey: "7", title: "Andor", isMapped: true }));
  });

  it("a show without rating key or key is not listed and counts for nothing: the page is short, so the end", async () => {
    const { fake } = show({ fetch_tv_shows: { MediaContainer: { Directory: [...named(19), { title: "Keyless" }] } } });
    await screen.findByText("Show 1");
    expect(screen.queryByText("Keyless")).toBeNull();
    expect(button("Load more").disabled).toBe(true);
    expect(fake.callsOf("fetch_show_episodes")).toHaveLength(19);
  });

  it("signed out: fetch_tv_shows gets token null and fetch_plex_image the empty text", async () => {
    setCurrentPlexToken(null);
    const { fake } = show({ fetch_tv_shows: { MediaContainer: { Directory: [{ ratingKey: "1", title: "One", thumb: "/t/1" }] } } });
    await screen.findByText("One");
    expect(fake.callsOf("fetch_tv_shows")[0]?.token).toBeNull();
    expect(fake.callsOf("fetch_plex_image")).toEqual([{ serverUrl: server.address, imagePath: "/t/1", token: "" }]);
    expect(screen.getByRole("img", { name: "One poster" }).getAttribute("src")).toBe("data:image/jpeg;base64,AAAA");
  });
});

describe("paging", () => {
  it("a server page of exactly size, then an empty page: Load more disabled, the list kept", async () => {
    const { fake } = show({ fetch_tv_shows: serverOf(named(20)) });
    await screen.findByText("Show 20");
    expect(button("Load more").disabled).toBe(false);
    fireEvent.click(button("Load more"));
    await waitFor(() => expect(button("Load more").disabled).toBe(true));
    expect(titles()).toHaveLength(20);
    expect(tvCalls(fake)).toEqual([
      { start: 0, query: null },
      { start: 20, query: null },
    ]);
  });

  it("45 shows make Page 1 / 3; a search that leaves 5 while on page 3 goes to page 1", async () => {
    show({ fetch_tv_shows: { MediaContainer: { Directory: [...named(40), ...named(5, "Dark")] } } });
    await screen.findByText("Page 1 / 3");
    expect(button("Prev").disabled).toBe(true);
    fireEvent.click(button("Next"));
    fireEvent.click(button("Next"));
    expect(screen.getByText("Page 3 / 3")).toBeTruthy();
    expect(button("Next").disabled).toBe(true);
    type("dark");
    expect(screen.getByText("Page 1 / 1")).toBeTruthy();
    expect(titles()).toEqual(["Dark 1", "Dark 2", "Dark 3", "Dark 4", "Dark 5"]);
  });
});

describe("search", () => {
  it("several keystrokes: one fetch 350 ms after the last, with the trimmed text; the filter keeps the blank", async () => {
    const { fake } = show({ fetch_tv_shows: serverOf([...named(3, "Dark"), { ratingKey: "d", title: "Darkwing" }]) });
    await screen.findByText("Darkwing");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    type("d");
    type("da");
    type("dar");
    type("dark ");
    vi.advanceTimersByTime(349);
    expect(fake.callsOf("fetch_tv_shows")).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(tvCalls(fake)).toEqual([
      { start: 0, query: null },
      { start: 0, query: "dark" },
    ]);
    vi.useRealTimers();
    await waitFor(() => expect(titles()).toEqual(["Dark 1", "Dark 2", "Dark 3"]));
    expect(sessionStorage.getItem(searchKey)).toBe("dark ");
  });

  it("after two Load more: a text no title holds adds the server's matches from its start; one some hold, and clearing, load from the start", async () => {
    const shelf = [...named(60), { ratingKey: "andor", title: "Andor" }, { ratingKey: "andi", title: "Andi Mack" }];
    const { fake } = show({ fetch_tv_shows: serverOf(shelf) });
    await screen.findByText("Show 20");
    fireEvent.click(button("Load more"));
    await screen.findByText("Page 1 / 2");
    fireEvent.click(button("Load more"));
    await screen.findByText("Page 1 / 3");
    type("and");
    await waitFor(() => expect(titles()).toEqual(["Andor", "Andi Mack"]));
    expect(tvCalls(fake).at(-1)).toEqual({ start: 0, query: "and" });
    // Emptying the field filters nothing at once: the matches sit below the 60 listed shows.
    fireEvent.click(button("Clear search"));
    expect(screen.getByText("Page 1 / 4")).toBeTruthy();
    fireEvent.click(button("Next"));
    fireEvent.click(button("Next"));
    fireEvent.click(button("Next"));
    expect(titles()).toEqual(["Andor", "Andi Mack"]);
    await waitFor(() => expect(tvCalls(fake).at(-1)).toEqual({ start: 0, query: null }));
    await screen.findByText("Page 1 / 1");
    expect(titles()).toHaveLength(20);
    expect(sessionStorage.getItem(searchKey)).toBeNull();

    type("show 1");
    await waitFor(() => expect(tvCalls(fake).at(-1)).toEqual({ start: 0, query: "show 1" }));
    await waitFor(() => expect(titles()).toEqual(["Show 1", ...Array.from({ length: 10 }, (_, i) => `Show 1${i}`)]));
    expect(tvCalls(fake).map((call) => call.start)).toEqual([0, 20, 40, 0, 0, 0]);
  });

  it("back from the preview: the stored search is in the field and used by the first load; the scroll position comes back", async () => {
    sessionStorage.setItem(searchKey, "dark");
    sessionStorage.setItem(scrollKey, "640");
    const scrollTo = vi.spyOn(window, "scrollTo").mockImplementation(() => {});
    const { fake } = show({ fetch_tv_shows: serverOf(named(3, "Dark")) });
    expect((screen.getByRole("textbox", { name: "Quick search" }) as HTMLInputElement).value).toBe("dark");
    await screen.findByText("Dark 3");
    expect(tvCalls(fake)).toEqual([{ start: 0, query: "dark" }]);
    // Restored by an effect that runs after the listed shows are on the screen.
    await waitFor(() => expect(scrollTo).toHaveBeenCalledWith(0, 640));
  });
});

describe("concurrency", () => {
  it("only the newest load from the start replaces the list: a slower earlier answer is dropped", async () => {
    let release: (value: unknown) => void = () => {};
    let calls = 0;
    show({
      fetch_tv_shows: () => {
        calls += 1;
        if (calls === 1) return new Promise((resolve) => (release = resolve));
        return { MediaContainer: { Directory: [{ ratingKey: "new", title: "Newer" }] } };
      },
    });
    await waitFor(() => expect(calls).toBe(1));
    fireEvent.click(button("Refresh"));
    await screen.findByText("Newer");
    await act(async () => release({ MediaContainer: { Directory: [{ ratingKey: "old", title: "Older" }] } }));
    await waitFor(() => expect(screen.queryByText("Loading shows…")).toBeNull());
    expect(titles()).toEqual(["Newer"]);
  });
});

describe("failures", () => {
  it("a failing get_settings: the error, nothing loads, and Refresh does nothing", async () => {
    const { fake } = show({ get_settings: () => Promise.reject("settings unreadable"), fetch_tv_shows: serverOf(named(2)) });
    expect((await screen.findByRole("alert")).textContent).toBe("Error: Failed to load path mappings: settings unreadable");
    fireEvent.click(button("Refresh"));
    await act(async () => {});
    expect(fake.callsOf("fetch_tv_shows")).toEqual([]);
    expect(screen.getByRole("alert").textContent).toBe("Error: Failed to load path mappings: settings unreadable");
  });

  it("a failing fetch_tv_shows: \"Error: \" and its text, the list kept; the next load clears the error", async () => {
    let fail = false;
    show({ fetch_tv_shows: (args: Record<string, unknown> | undefined) => (fail ? Promise.reject("server gone") : serverOf(named(2))(args)) });
    await screen.findByText("Show 2");
    fail = true;
    fireEvent.click(button("Refresh"));
    expect((await screen.findByRole("alert")).textContent).toBe("Error: server gone");
    expect(titles()).toEqual(["Show 1", "Show 2"]);
    fail = false;
    fireEvent.click(button("Refresh"));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  });
});
