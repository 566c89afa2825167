import { describe, expect, it } from "vitest";
import { DEFAULT_SETTINGS, type EditionParser } from "../base/settingsModel";
import {
  editionDisplayName,
  editionOfText,
  editionOfWords,
  parseEditionFromFilename,
  pickTopEditionToken,
  sortEditionTokenParts,
} from "./editions";

const defaults = DEFAULT_SETTINGS.movies.editions.parsers;
const withParsers = (changes: Record<string, boolean>): EditionParser[] =>
  defaults.map((p) => (p.id in changes ? { ...p, enabled: changes[p.id] } : p));

describe("parseEditionFromFilename", () => {
  it.each([
    ["/m/Movie (2010) {edition-Director's Cut}.mkv", [], { token: "{edition-Director's Cut}", title: "Director's Cut" }],
    ["/m/Movie [edition-extended,unrated].mkv", defaults, { token: "{edition-extended,unrated}", title: "Extended Edition Unrated" }],
    ["/m/Movie (edition-Cut+Extended).mkv", defaults, { token: "{edition-extended}", title: "Extended Edition" }],
    ["/m/Movie (edition-imax).mkv", [], { token: "{edition-imax}", title: "IMAX Edition" }],
    ["/m/{edition-IMAX}/Movie.mkv", [], { token: "{edition-IMAX}", title: "IMAX Edition" }],
    ["/m/Movie {edition-, ,}.mkv", [], { token: "{edition-, ,}" }],
    ["/m/Movie.2010.Extended.Remastered.1080p.mkv", defaults, { token: "{edition-extended,remastered}", title: "Extended Edition Remastered" }],
    ["/m/Movie.2010.UNRATED.mkv", defaults, { token: "{edition-unrated}", title: "Unrated" }],
    ["/m/Movie.2010.UNRATED.mkv", withParsers({ extended: false, unrated: true }), null],
    ["/m/Movie.2010.BluRay.x264.mkv", defaults, null],
    ["/m/Movie.2010.BluRay.x264.mkv", withParsers({ bluray: true }), { token: "{edition-bluray}", title: "Blu-ray Edition" }],
    ["/m/Movie.BD.mkv", withParsers({ bluray: true }), { title: "BD" }],
    ["/m/Movie.DVDR.mkv", withParsers({ dvd: true }), { title: "DVDR" }],
    ["/m/Le.Destin.de.Amelie.mkv", defaults, { token: "{edition-deluxe}", title: "Deluxe Edition" }],
    ["/m/Movie_dc.mkv", defaults, null],
    ["/m/Movie.Extended.mkv", [], null],
    ["/m/Movie.Extended.4K.mkv", undefined, { token: "{edition-extended,4k}", title: "Extended Edition 4K Edition" }],
    ["/m/Gold.Gold.Edition.mkv", defaults, { token: "{edition-gold}", title: "Gold Edition" }],
    ["/m/extended.dir/Movie.mkv", defaults, null],
  ] as const)("%s", (path, parsers, expected) => {
    expect(parseEditionFromFilename(path, parsers as EditionParser[] | undefined)).toEqual(expected);
  });

  it("reads display names in lower case and leaves other words, even ones an object inherits, as written", () => {
    expect(["DC", "uncut", "Foo", "constructor"].map(editionDisplayName)).toEqual([
      "Director's Cut", "Extended Edition", "Foo", "constructor",
    ]);
  });
});

describe("edition tokens", () => {
  it.each([
    ["{edition-remastered,extended}", "{edition-extended}", "{edition-extended,remastered}"],
    ["{edition-Foo,web}", "{edition-web}", "{edition-web,Foo}"],
    ["{edition-gold,silver,GOLD}", "{edition-gold}", "{edition-gold,GOLD,silver}"],
    ["{edition-extended}", "{edition-extended}", "{edition-extended}"],
    ["{edition-toString,constructor}", "{edition-toString}", "{edition-toString,constructor}"],
    ["Extended", "Extended", "Extended"],
  ])("%s: top %s, sorted %s", (token, top, sorted) => {
    expect(pickTopEditionToken(token)).toBe(top);
    expect(sortEditionTokenParts(token)).toBe(sorted);
  });
});

describe("editions given as text and written as words", () => {
  it.each([
    ["{edition-extended,remastered}", { token: "{edition-extended,remastered}", title: "Extended Edition Remastered" }],
    ["[edition-Director's Cut]", { token: "{edition-Director's Cut}", title: "Director's Cut" }],
    // The server's edition title: the edition it read from a token of that text.
    ["Extended Director's Cut", { token: "{edition-Extended Director's Cut}", title: "Extended Edition Director's Cut" }],
    [" Straight Up} ", { token: "{edition-Straight Up}", title: "Straight Up" }],
    ["{ }", null],
  ] as const)("the edition of %j", (text, expected) => {
    expect(editionOfText(text)).toEqual(expected);
  });

  it.each([
    ["Director's Cut Extended Edition", defaults, { token: "{edition-directors-cut,extended}", title: "Director's Cut Extended Edition" }],
    ["Extended Edition Director's Cut", defaults, { token: "{edition-directors-cut,extended}", title: "Director's Cut Extended Edition" }],
    ["IMAX Edition", defaults, null],
    ["IMAX Edition", withParsers({ imax: true }), { token: "{edition-imax}", title: "IMAX Edition" }],
    ["Straight Up", defaults, null],
    // Words only: a token among them is read by the explicit patterns, not here.
    ["{edition-Final Cut}", defaults, null],
  ] as const)("the parsers read %j back as %j", (text, parsers, expected) => {
    expect(editionOfWords(text, parsers)).toEqual(expected);
  });
});
