import { describe, expect, it } from "vitest";
import { moveToExtras, withoutStraySeparators } from "./proposal";

describe("withoutStraySeparators", () => {
  // Names left as they are (most of them, taken without the element-by-element reading) beside
  // names whose empty fields left a dash or a blank behind.
  it.each([
    ["Film (2005).mkv", ".mkv", "Film (2005).mkv"],
    ["A - B/C - D.mkv", ".mkv", "A - B/C - D.mkv"],
    ["Film -.mkv", ".mkv", "Film -.mkv"],
    ["-Film.mkv", ".mkv", "-Film.mkv"],
    ["Film .mkv", "", "Film .mkv"],
    [" - Untitled Bonus.flac", ".flac", "Untitled Bonus.flac"],
    ["Artist/ - Bonus.flac", ".flac", "Artist/Bonus.flac"],
    ["Film (2005) .mkv", ".mkv", "Film (2005).mkv"],
    ["Film - .mkv", ".mkv", "Film.mkv"],
    ["Film – – .mkv", ".mkv", "Film.mkv"],
    ["—\tFilm.mkv", ".mkv", "Film.mkv"],
    ["a/\u00a0b.mkv", ".mkv", "a/b.mkv"],
    [" .mkv", ".mkv", ".mkv"],
  ])("%j with %j gives %j", (name, extension, expected) => {
    expect(withoutStraySeparators(name, extension)).toBe(expected);
  });
});

describe("moveToExtras", () => {
  // [proposal, server file, titles (the show's or movie's own first), its extras flag and path]
  it.each([
    ["a file whose name says trailer", "Heat (1995)/Heat (1995).mkv", "/movies/Heat (1995)/Heat - Trailer.mkv", ["Heat"], "Extras/Heat (1995).mkv"],
    ["a file in the library's extras folder", "Extras/Heat (1995).mkv", "/movies/Extras/Heat (1995).mkv", ["Heat"], "Extras/Heat (1995).mkv"],
    ["a file in an extras folder below the movie's own", "Heat (1995)/Extras/Heat (1995).mkv", "/movies/Heat (1995)/Extras/x.mkv", ["Heat"], "Extras/Heat (1995).mkv"],
    ["a movie called Extras in its own folder", "Extras/Extras (2019).mkv", "/movies/Extras/Extras.2019.mkv", ["Extras"], null],
    ["a show called Extras, its season folder kept", "Extras/Season 01/Extras - S01E01 - Ben Stiller.mkv", "/tv/Extras/Season 01/Extras.S01E01.Ben.Stiller.mkv", ["Extras", "Ben Stiller"], null],
    ["a show called Extras, with its own extras folder", "Extras/Extras/Extras - S01E01 - Ben Stiller.mkv", "/tv/Extras/Extras/x.mkv", ["Extras", "Ben Stiller"], "Extras/Extras - S01E01 - Ben Stiller.mkv"],
    ["a show whose title only begins like the word, in an extras folder", "Extrasensory/Extras/Extrasensory - S01E01 - Pilot.mkv", "/tv/Extrasensory/Extras/x.mkv", ["Extrasensory", "Pilot"], "Extras/Extrasensory - S01E01 - Pilot.mkv"],
    ["a folder whose name only holds the word", "Extras Ordinary/Extras Ordinary (2019).mkv", "/movies/Extras Ordinary/x.mkv", ["Extra Ordinary"], null],
  ])("%s", (_, proposed, file, titles, moved) => {
    const flags: string[] = [];
    expect(moveToExtras(proposed, file, true, flags, titles)).toBe(moved ?? proposed);
    expect(flags).toEqual(moved ? ["moved-to-extras"] : []);
  });

  it("reads where the file lies from the folders it is given, when given", () => {
    const flags: string[] = [];
    expect(moveToExtras("Show/Season 00/Show - S00E01 - T.mkv", "/tv/Extras/Show - S00E01 - T.mkv", true, flags, ["Show", "T"], ["Extras"])).toBe(
      "Extras/Show - S00E01 - T.mkv",
    );
    expect(moveToExtras("Show/Season 00/Show - S00E01 - T.mkv", "/tv/Extras/Show - S00E01 - T.mkv", true, [], ["Show", "T"], [])).toBe(
      "Show/Season 00/Show - S00E01 - T.mkv",
    );
  });
});
