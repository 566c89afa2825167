import { describe, expect, it } from "vitest";
import {
  extensionOf,
  extrasPatterns,
  fileNameOf,
  hasNonAscii,
  matchingLibraryRoot,
  parseEpisodeFromFilename,
  pathElements,
  relativeToLibraryRoot,
  replaceForbiddenChars,
  resolveAgainstLibraryFolder,
  withoutTitleWords,
} from "./paths";

describe("path pieces", () => {
  it.each([
    ["/m/A/a.mkv", "a.mkv", ".mkv"],
    ["C:\\m\\A\\b.MKV", "b.MKV", ".MKV"],
    ["a.b/c", "c", ""],
    ["dir/", "dir/", ""],
    ["plain", "plain", ""],
  ])("%s: name %s, extension %j", (path, name, extension) => {
    expect(fileNameOf(path)).toBe(name);
    expect(extensionOf(path)).toBe(extension);
  });

  it.each(["A/b.mkv", "/A//b/", "", "/", "a", "a\\b/c", " / "])("the elements of %j are those of a split without the empty ones", (path) => {
    expect(pathElements(path)).toEqual(path.split("/").filter((element) => element !== ""));
  });

  it("replaces the nine forbidden characters and tells non-ASCII text", () => {
    expect(replaceForbiddenChars('a\\b/c:d*e?f"g<h>i|j')).toBe("a_b_c_d_e_f_g_h_i_j");
    expect([hasNonAscii("Amélie"), hasNonAscii("Amelie"), hasNonAscii("\x7f")]).toEqual([true, false, false]);
  });
});

describe("library roots", () => {
  it.each([
    ["/media/movies/A/a.mkv", ["/media", "/media/movies"], "/media/movies", "A/a.mkv"],
    ["/media/movies/A/a.mkv", ["/media/movies/", "/media"], "/media/movies/", "A/a.mkv"],
    ["D:\\Movies\\A\\a.mkv", ["D:\\Movies"], "D:\\Movies", "A/a.mkv"],
    ["D:\\Movies\\A\\a.mkv", ["D:\\movies"], null, "D:\\Movies\\A\\a.mkv"],
    ["/media/movies", ["/media/movies"], null, "/media/movies"],
    ["/media/movies2/a.mkv", ["/media/movies"], null, "/media/movies2/a.mkv"],
    ["/a.mkv", ["/"], null, "/a.mkv"],
    ["/x/a.mkv", [], null, "/x/a.mkv"],
    ["/x/a.mkv", ["/x", "/x/"], "/x", "a.mkv"],
  ])("%s under %j: root %j, relative %j", (path, roots, root, relative) => {
    expect(matchingLibraryRoot(path, roots)).toBe(root);
    expect(relativeToLibraryRoot(path, roots)).toBe(relative);
  });

  it.each([
    ["/data/a.mkv", "E:\\Lib", "/data/a.mkv"],
    ["C:\\x\\a.mkv", "E:\\Lib", "C:\\x\\a.mkv"],
    ["sub\\a.mkv", "E:\\Lib", "E:/Lib/sub/a.mkv"],
    ["\\\\sub/a.mkv", "/lib", "/lib/sub/a.mkv"],
    ["sub/a.mkv", "", "sub/a.mkv"],
    ["sub/a.mkv", null, "sub/a.mkv"],
  ])("resolveAgainstLibraryFolder(%j, %j) is %j", (path, folder, expected) => {
    expect(resolveAgainstLibraryFolder(path, folder)).toBe(expected);
  });
});

describe("parseEpisodeFromFilename", () => {
  it.each([
    ["/tv/Show.S01E02E03.mkv", { season: 1, index: 2 }],
    ["s1e5.mkv", { season: 1, index: 5 }],
    ["/tv/Show.S01E123.mkv", { season: 1, index: 123 }],
    ["/tv/Show.S2024E01.mkv", {}],
    ["/tv/S01E02/Show - Pilot.mkv", {}],
    ["/tv/Show - Pilot.mkv", {}],
  ])("%s gives %j", (path, expected) => {
    expect(parseEpisodeFromFilename(path)).toEqual(expected);
  });
});

describe("extrasPatterns", () => {
  it.each([
    ["movie - trailer.mkv", true],
    ["movie.behind the scenes.mkv", true],
    ["movie.behind_the_scenes.mkv", true],
    ["movie_trailer.mkv", false],
    ["trailers.mkv", false],
    ["blooper.mkv", true],
    ["the ending.mkv", true],
    ["introduction.mkv", false],
  ])("%s is an extra: %s", (name, extra) => {
    expect(extrasPatterns.some((pattern) => pattern.test(name))).toBe(extra);
  });
});

describe("title words taken out of a file name", () => {
  // The reading word by word, one Unicode pattern each: the plain ASCII reading must give the same.
  const byPatterns = (text: string, titles: readonly (string | null | undefined)[]) => {
    let rest = text;
    for (const title of titles) {
      for (const word of (title ?? "").match(/[\p{L}\p{N}]+/gu) ?? []) {
        const found = new RegExp(`(?<![\\p{L}\\p{N}])${word}(?![\\p{L}\\p{N}])`, "iu").exec(rest);
        if (found) rest = `${rest.slice(0, found.index)} ${rest.slice(found.index + found[0].length)}`;
      }
    }
    return rest;
  };

  it.each([
    ["Uncut.Gems.2019.UNCUT.1080p", ["Uncut Gems"], " . .2019.UNCUT.1080p"],
    ["law.and.order.svu.s01e01.special", ["Law & Order: Special Victims Unit"], " .and. .svu.s01e01. "],
    ["Heat.Heatwave.HEAT", ["Heat", "heat"], " .Heatwave. "],
    ["Movie.12.Extended", ["Movie 12"], " . .Extended"],
    ["Movie.123.Extended", ["Movie 12"], " .123.Extended"],
    ["nothing here", [null, undefined, ""], "nothing here"],
    ["Amélie.Extended", ["Amélie"], " .Extended"],
    ["AMÉLIE.extended", ["amélie"], " .extended"],
    // Unicode case folding: the Kelvin sign and the long s read as "k" and "s".
    ["\u212Aing.\u017Fpecial", ["King Special"], " . "],
    ["KING.SPECIAL", ["\u212Aing \u017Fpecial"], " . "],
    ["Straße.STRASSE", ["straße"], " .STRASSE"],
    ["ΟΔΟΣ.οδος", ["οδοσ"], " .οδος"],
    ["x_director_y.directors", ["Director"], "x_ _y.directors"],
  ])("%s without the words of %j", (text, titles, expected) => {
    expect(withoutTitleWords(text, titles)).toBe(expected);
    expect(withoutTitleWords(text, titles)).toBe(byPatterns(text, titles));
  });
});
