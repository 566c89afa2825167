import { describe, expect, it } from "vitest";
import {
  imdbIdFromGuid,
  MAX_RENDERED_LENGTH,
  fieldsAsData,
  renderInPasses,
  renderTemplate,
  renderTemplateAsData,
  templateFields,
  TemplateRenderError,
  tmdbIdFromGuid,
  tvdbIdFromGuid,
  zeroPad,
} from "./template";

const movie = "{title}[ ({year})]{ext}";
const nested = "{title}[ ({year}[ - {edition}])]{ext}";
const episode = "{showTitle} - S{season:02}E{episode:02} - {title}{ext}";
const music = "{artist}/{album}/{trackNumber:02} - {track}{ext}";

describe("renderTemplate", () => {
  it.each([
    [movie, { title: "Inception", year: 2010, ext: ".mkv" }, "Inception (2010).mkv"],
    [movie, { title: "Inception", year: "", ext: ".mkv" }, "Inception.mkv"],
    [nested, { title: "Inception", year: 2010, edition: "Extended", ext: ".mkv" }, "Inception (2010 - Extended).mkv"],
    [nested, { title: "Inception", year: 2010, ext: ".mkv" }, "Inception (2010).mkv"],
    [nested, { title: "Inception", edition: "Extended", ext: ".mkv" }, "Inception - Extended.mkv"],
    [episode, { showTitle: "Show", season: 5, episode: 12, title: "Rabid Dog", ext: ".mkv" }, "Show - S05E12 - Rabid Dog.mkv"],
    [episode, { showTitle: "Show", season: 123, episode: 1, title: "T", ext: ".mkv" }, "Show - S123E01 - T.mkv"],
    [music, { artist: "Artist", album: "", trackNumber: 3, track: "Track", ext: ".mp3" }, "Artist/03 - Track.mp3"],
    ["a//b//c", {}, "a/b/c"],
    ["{title}[ ({year})]", { title: "Movie", year: "映画" }, "Movie"],
    ["[ ({title})]x", { title: "千と千尋" }, "x"],
    ["{title}[ - {edition}]", { title: "Movie" }, "Movie"],
    ["{title}[]", { title: "Movie" }, "Movie[]"],
    ["[{year:04}]x{year:04}", { year: "" }, "x"],
    ["{season:02}", { season: "5" }, "5"],
    ["{season:03}", { season: -5 }, "-005"],
    ["{n:70000}", { n: 7 }, "7"],
    ["a   b\tc  ", {}, "a b\tc"],
    ["  {missing}x{edition-extended}", {}, "x{edition-extended}"],
    ["{title", { title: "x" }, "{title"],
    ["[ (- {x})]y", { x: "z" }, " - zy".trim()],
    ["", { title: "x" }, ""],
  ])("%j with %j gives %j", (template, fields, expected) => {
    expect(renderTemplate(template, fields)).toBe(expected);
  });

  it("values are not scanned again in the last pass, but group passes read what they inserted", () => {
    expect(renderTemplate("{a}", { a: "{b}", b: "no" })).toBe("{b}");
    expect(renderTemplate("[{a}]", { a: "[{b}]", b: "yes" })).toBe("yes");
  });

  it.each([
    ["a value that doubles its group on every pass", "[{title}]", { title: "[{title}][{title}]" }],
    ["a value that keeps re-opening one group", "[{t}]", { t: "[x{t}]" }],
    ["a value that is long already", "{a}[{a}]", { a: "x".repeat(MAX_RENDERED_LENGTH) }],
  ])("%s fails within the bounds", (_case, template, fields) => {
    expect(() => renderTemplate(template, fields)).toThrow(TemplateRenderError);
  });
});

describe("renderTemplate's shorter road", () => {
  // Templates and values drawn from pieces that stress the passes: groups nested, empty and
  // unmatched, stray braces, the "( - " form, values holding brackets, braces and separators.
  it("gives what the passes give, or fails as they do, for every template and values drawn, taken as data or not", () => {
    let seed = 20261217;
    const next = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    const pick = <T,>(list: readonly T[]): T => list[Math.floor(next() * list.length)];
    const pieces = ["a", " ", "  ", "(", ")", " - ", "( - ", "(- ", "/", "[", "]", "[", "]", "{title}", "{year}", "{year:04}", "{n:2}", "{missing}", "{", "}", "-", "[]", "x"];
    const titles = ["", "Alien", "A/B", "a\\b/", "[x]", "{year}", "( - x)", " ", "-", "Élan", "a]b", "{n}", "[a/b]"];
    const years = [1979, "", 0, -5, "1979", null, undefined];
    const outcome = (render: () => string) => {
      try {
        return render();
      } catch (error) {
        return error instanceof TemplateRenderError ? "fails" : `throws ${String(error)}`;
      }
    };
    const tidy = (text: string) => text.replace(/\/+/g, "/").replace(/\s{2,}/g, " ").trim();
    for (let i = 0; i < 4000; i++) {
      const template = Array.from({ length: 1 + Math.floor(next() * 12) }, () => pick(pieces)).join("");
      const fields = { title: pick(titles), year: pick(years), n: pick([3, "", 12]), ext: ".mkv" };
      expect(outcome(() => renderTemplate(template, fields)), `${template} with ${JSON.stringify(fields)}`).toBe(
        outcome(() => tidy(renderInPasses(template, fields))),
      );
      const general = pick([undefined, "remove", "_", "-"]);
      expect(outcome(() => renderTemplateAsData(template, fields, general)), `${template} as data (${general})`).toBe(
        outcome(() => renderTemplate(template, fieldsAsData(fields, general))),
      );
    }
  });

  it("leaves deep groups and long names to the passes' bounds", () => {
    const deep = "[".repeat(60) + "{title}" + "]".repeat(60);
    expect(() => renderTemplate(deep, { title: "x" })).toThrow(TemplateRenderError);
    expect(renderTemplate("[".repeat(30) + "{title}" + "]".repeat(30), { title: "x" })).toBe("x");
    expect(() => renderTemplate("{a}", { a: "x".repeat(MAX_RENDERED_LENGTH + 1) })).toThrow(TemplateRenderError);
    expect(renderTemplate("{a}", { a: "x".repeat(MAX_RENDERED_LENGTH - 3) })).toHaveLength(MAX_RENDERED_LENGTH - 3);
  });
});

describe("zeroPad and the GUID ids", () => {
  it.each([
    [5, 2, "05"],
    [123, 2, "123"],
    [-5, 3, "-005"],
    [7, 0, "7"],
    [0, 3, "000"],
  ])("zeroPad(%d, %d) is %j", (value, width, expected) => {
    expect(zeroPad(value, width)).toBe(expected);
  });

  it.each([
    ["com.plexapp.agents.imdb://tt0111161?lang=en", "tt0111161", null, null],
    ["IMDB://TT0111161", "TT0111161", null, null],
    ["com.plexapp.agents.thetvdb://81189/1/2?lang=en", null, "81189", null],
    ["tmdb://278", null, null, "278"],
    ["plex://movie/5d776825880197001ec967c3", null, null, null],
  ])("%s", (guid, imdb, tvdb, tmdb) => {
    expect([imdbIdFromGuid(guid), tvdbIdFromGuid(guid), tmdbIdFromGuid(guid)]).toEqual([imdb, tvdb, tmdb]);
  });
});

describe("templateFields", () => {
  it("documents 34 rows in order", () => {
    expect(templateFields).toHaveLength(34);
    expect(templateFields.map((f) => f.name).join(" ")).toBe(
      "title year ext edition editionToken editionTitle genre rating studio director writer country tagline summary " +
        "showTitle season episode grandparentTitle parentTitle parentIndex index artist album track trackNumber disc " +
        "year genre title:02 title:03 imdb thetvdb tmdb ids",
    );
    expect(templateFields[33]).toEqual({ name: "ids", description: "All available IDs combined (based on settings)", example: " {imdb} {thetvdb}", availableIn: "both" });
  });
});
