// @vitest-environment jsdom
import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { settingsWith } from "../test/settings";
import type { UiSettings } from "../base/settingsModel";
import { MoviesTab } from "./MoviesTab";
import { MusicTab } from "./MusicTab";
import { TvTab } from "./TvTab";

let latest: UiSettings;
const configure = vi.fn();

function Tab({ kind, initial = settingsWith() }: { kind: "movies" | "tv" | "music"; initial?: UiSettings }) {
  const [settings, setSettings] = useState(initial);
  latest = settings;
  if (kind === "movies") {
    return <MoviesTab settings={settings} onChange={(movies) => setSettings({ ...settings, movies })} onConfigureEditionParsers={configure} />;
  }
  if (kind === "tv") return <TvTab settings={settings} onChange={(tv) => setSettings({ ...settings, tv })} />;
  return <MusicTab settings={settings} onChange={(music) => setSettings({ ...settings, music })} />;
}

const user = () => userEvent.setup();
const results = () => screen.getAllByTestId("example-result").map((line) => line.textContent);
const checked = (name: string) => screen.getByRole("switch", { name }).getAttribute("aria-checked");

describe("labels", () => {
  it.each([
    [
      "movies",
      ["Collections", "Collections Preview", "Folders & Ordering", "Folder Structure Preview", "Editions & Versions", "Editions Preview", "Subtitles"],
      [
        "Enable collections", "Put every movie in its own folder", "Create editions from file names",
        "Create multiple edition tags (if applicable)", "Move extras to Extras/", "Mark ISO with [ISO]",
      ],
      [
        "Always", "Only if 2+", "Original", "Prefix _", "Prefix 'Collection - '", "Suffix '(Collection)'", "By year", "By collection order",
        "Alphabetical", "Alphabet ranges", "By Genre", "By Year/Decade", "Ignore (The Matrix → M)", "Include (The Matrix → T)",
        "Intelligent (preserve good existing structure)", "Reorganize all (apply settings to everything)",
        "Preserve existing (never change folder structure)", "Preserve Plex tokens ({edition-extended})",
        "Expand to human-readable (- Extended Edition)", "Keep both (- Extended Edition {edition-extended})", "Keep unchanged", "Always add",
        "Normalize to .forced", "Strip .sdh", "Append .unk",
      ],
      [
        "Mode", "Naming style", "Chronological prefix", "Folder structure", "Alphabetical article handling", "Folder structure behavior",
        "Edition handling", "Configure edition parsers", "Special cases", "Include IDs in filenames", "Forced/SDH handling",
        "Unknown subtitle handling", "How collection settings affect movie organization:", "Example organizations with current settings:",
        "How edition settings affect movie names:", "Sample movies:", "Collections:", "Organized as:", "Would organize as:", "Final filename:",
      ],
    ],
    [
      "tv",
      ["Structure", "TV Structure Preview", "Detection", "TV Episode Preview", "Subtitles"],
      [
        "Always put episodes in Season folders", "Treat mini-series as TV shows", "Detect Extended / Uncut / Director's Cut episodes",
        "Detect OVA / Specials → Suggest Season 00", "Normalize multi-episode files (E01-02 → E01E02)",
        "Warn if episode count doesn't match Plex DB", "Flatten per-episode subfolders", "Handle non-matching names",
      ],
      ["None", "Keep unchanged", "Always add", "Preserve", "Number (.eng.1.srt, .eng.2.srt)", "First Only"],
      [
        "Include IDs in filenames", "Multi-sub handling", "How structure settings affect TV show organization:", "Sample shows:", "Show types:",
        "How episode naming works with current settings:", "Sample episodes:", "Detection Features:", "Structure Features:",
      ],
    ],
    [
      "music",
      ["Organization", "Music Organization Preview"],
      ["Artist / Album / Track - Title format", "Put tracks into disc subfolders if multi-disc", "Normalize track numbering (01-Track → 01 - Track)"],
      [],
      ["How music files are organized:", "Sample tracks:", "Organized as:"],
    ],
  ] as const)("%s: sections, switches, options and texts verbatim", (kind, sections, switches, options, texts) => {
    render(<Tab kind={kind} />);
    expect(screen.getAllByRole("heading", { level: 3 }).map((h) => h.textContent)).toEqual(sections);
    for (const name of switches) expect(screen.getByRole("switch", { name })).toBeTruthy();
    for (const name of options) expect(screen.getAllByRole("radio", { name }).length).toBeGreaterThan(0);
    for (const text of texts) expect(screen.getAllByText(text).length).toBeGreaterThan(0);
  });

  it("the episode panel shows the template in use", () => {
    render(<Tab kind="tv" initial={settingsWith((s) => (s.templates.episode = "{showTitle} {season}"))} />);
    expect(screen.getByText("{showTitle} {season}").closest("p")!.textContent).toBe("Template: {showTitle} {season}");
  });
});

describe("Movies tab", () => {
  it("a choice hands the whole section on and the panels follow it", async () => {
    render(<Tab kind="movies" />);
    await user().click(screen.getByRole("radio", { name: "Alphabetical" }));
    expect(latest.movies.folderStructure).toBe("alpha");
    expect(latest.movies.editions).toEqual(settingsWith().movies.editions);
    expect(results()).toContain("M/The Matrix");
    await user().click(screen.getByRole("radio", { name: "Include (The Matrix → T)" }));
    expect(results()).toContain("T/The Matrix");
    await user().click(within(screen.getByRole("radiogroup", { name: "Folder structure" })).getByRole("radio", { name: "None" }));
    await user().click(screen.getByRole("switch", { name: "Put every movie in its own folder" }));
    expect(results()).toEqual(expect.arrayContaining(["The Matrix", "Avatar: The Way of Water", "An Inconvenient Truth"]));
    await user().click(screen.getByRole("radio", { name: "Keep both (- Extended Edition {edition-extended})" }));
    await user().click(screen.getByRole("radio", { name: "Always add" }));
    expect(results()).toContain("The Matrix (1999) - Extended Edition {edition-extended} {imdb-tt0133093} {tmdb-603}.mkv");
  });

  it("the multiple-tags switch is disabled while editions from file names are off, and keeps its value", async () => {
    render(<Tab kind="movies" />);
    await user().click(screen.getByRole("switch", { name: "Create editions from file names" }));
    expect(latest.movies.editions.createFromFilenames).toBe(false);
    const multiple = screen.getByRole("switch", { name: "Create multiple edition tags (if applicable)" });
    expect(multiple.getAttribute("aria-disabled")).toBe("true");
    await user().click(multiple);
    expect(checked("Create multiple edition tags (if applicable)")).toBe("true");
    expect(latest.movies.editions.createMultipleTags).toBe(true);
    await user().click(screen.getByRole("switch", { name: "Create editions from file names" }));
    await user().click(multiple);
    expect(latest.movies.editions.createMultipleTags).toBe(false);
  });

  it("the special cases and Configure", async () => {
    render(<Tab kind="movies" />);
    await user().click(screen.getByRole("switch", { name: "Mark ISO with [ISO]" }));
    expect(latest.movies.specials).toEqual({ moveExtras: true, markISO: false });
    await user().click(screen.getByRole("button", { name: "Configure" }));
    expect(configure).toHaveBeenCalledTimes(1);
  });
});

describe("TV Shows and Music tabs", () => {
  it("the episode panel with the defaults, then without ids", async () => {
    render(<Tab kind="tv" initial={settingsWith((s) => (s.templates.episode = "{showTitle} - {title} {imdb}{ext}"))} />);
    expect(results()).toContain("Attack on Titan {tvdb-377543}/Season 00/Attack on Titan - OVA 1 {imdb}{ext}");
    await user().click(within(screen.getByRole("radiogroup", { name: "Include IDs in filenames" })).getByRole("radio", { name: "None" }));
    expect(latest.tv.ids).toBe("none");
    expect(results().some((line) => line!.includes("{imdb"))).toBe(false);
    expect(screen.getByText("• No IDs")).toBeTruthy();
  });

  it("switches edit the TV section and its nested subtitles", async () => {
    render(<Tab kind="tv" />);
    await user().click(screen.getByRole("switch", { name: "Always put episodes in Season folders" }));
    await user().click(screen.getByRole("radio", { name: "First Only" }));
    expect(latest.tv).toMatchObject({ seasonFolders: false, subtitles: { flattenPerEpisodeSubfolders: true, multiSubHandling: "first_only" } });
    expect(results()).toContain("Breaking Bad - S01E01 - Pilot.mkv");
  });

  it("music without the artist/album format", async () => {
    render(<Tab kind="music" />);
    await user().click(screen.getByRole("switch", { name: "Artist / Album / Track - Title format" }));
    expect(latest.music).toEqual({ formatAAT: false, discSubfolders: true, normalizeTrackNumbers: true });
    expect(results()[1]).toBe("02 - So What.mp3");
  });
});
