import { describe, expect, it } from "vitest";
import { withoutStraySeparators } from "./proposal";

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
