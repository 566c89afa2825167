import { describe, expect, it } from "vitest";
import { DEFAULT_SETTINGS, type UiSettings } from "../base/settingsModel";
import { fakeSanitize } from "../test/fakeSanitize";
import { checkFilename, rateProposal, rateProposalNow, type ProposalToRate, type Sanitize } from "./checks";
import { fieldsAsData, renderTemplate } from "./template";

const failing: Sanitize = () => Promise.reject("sanitize_filename_cmd is not available yet");
const withGeneral = (general: Record<string, unknown>): UiSettings =>
  ({ ...DEFAULT_SETTINGS, general: { ...DEFAULT_SETTINGS.general, ...general } }) as UiSettings;
const withReplacement = (replacement: Record<string, string>): UiSettings =>
  ({ ...DEFAULT_SETTINGS, misc: { ...DEFAULT_SETTINGS.misc, characterReplacement: { ...DEFAULT_SETTINGS.misc.characterReplacement, ...replacement } } }) as UiSettings;
const reservedOff = withGeneral({ safety: { ...DEFAULT_SETTINGS.general.safety, reservedNamesCheck: false } });

describe("checkFilename", () => {
  it.each([
    ["con.mkv", DEFAULT_SETTINGS, fakeSanitize, { ok: false, reason: "reserved-name", sanitized: "con.mkv" }],
    ["con.mkv", reservedOff, fakeSanitize, { ok: true, sanitized: "con.mkv" }],
    ["Con Air (1997).mkv", DEFAULT_SETTINGS, fakeSanitize, { ok: true, sanitized: "Con Air (1997).mkv" }],
    ["CONSOLE.mkv", DEFAULT_SETTINGS, fakeSanitize, { ok: true, sanitized: "CONSOLE.mkv" }],
    ["LPT9.tar.gz", DEFAULT_SETTINGS, fakeSanitize, { ok: true, sanitized: "LPT9.tar.gz" }],
    ["Live: 1977.mkv", DEFAULT_SETTINGS, fakeSanitize, { ok: true, sanitized: "Live- 1977.mkv" }],
    ["Live: 1977.mkv", withReplacement({ separators: "unknown" }), fakeSanitize, { ok: false, reason: "invalid-chars", sanitized: "Live: 1977.mkv" }],
    ["What?.mkv", DEFAULT_SETTINGS, failing, { ok: false, reason: "invalid-chars" }],
    ["nul.mkv", DEFAULT_SETTINGS, failing, { ok: false, reason: "reserved-name" }],
    ["Fine.mkv", DEFAULT_SETTINGS, failing, { ok: true, sanitized: "Fine.mkv" }],
    ["What?.mkv", { ...DEFAULT_SETTINGS, misc: {} } as unknown as UiSettings, fakeSanitize, { ok: false, reason: "invalid-chars" }],
  ] as const)("%j → %j", async (name, settings, sanitize, expected) => {
    expect(await checkFilename(name, settings, sanitize)).toEqual(expected);
  });
});

const item = { ratingKey: "42", file: "/media/movies/Movie (2010)/Movie.mkv" };
const base: ProposalToRate = {
  item,
  proposed: "Movie (2010)/Movie (2010).mkv",
  extension: ".mkv",
  kind: "movie",
  settings: DEFAULT_SETTINGS,
  libraryFolder: "/srv/movies",
  libraryRoots: ["/media/movies"],
};
const rate = (changes: Partial<ProposalToRate>, sanitize: Sanitize = fakeSanitize) => rateProposal({ ...base, ...changes }, sanitize);
const ofLength = (n: number) => `${"d".repeat(n - 10)}/movie.mkv`;

describe("rateProposal", () => {
  it("gives the row's fields for a clean proposal", async () => {
    expect(await rate({})).toEqual({
      id: "42",
      kind: "movie",
      filePath: "/media/movies/Movie (2010)/Movie.mkv",
      plexPath: "/media/movies/Movie (2010)/Movie.mkv",
      proposed: "Movie (2010)/Movie (2010).mkv",
      status: "good",
      flags: [],
    });
  });

  it.each([
    ["Movie.MKV", "movie", ".MKV", "good", []],
    ["Movie.ts", "movie", ".ts", "warning", ["non-media-ext"]],
    ["Song.FLAC", "music", ".FLAC", "good", []],
    ["Song.txt", "music", ".txt", "good", ["non-audio-ext"]],
    [ofLength(200), "movie", ".mkv", "good", []],
    [ofLength(201), "movie", ".mkv", "warning", [">200 path"]],
    [ofLength(256), "movie", ".mkv", "error", [">255 path"]],
    ["Amélie.mkv", "movie", ".mkv", "warning", ["non-latin"]],
    ["con.mkv", "movie", ".mkv", "error", ["reserved-name"]],
    ["con.mkv/Amélie.ts", "movie", ".ts", "error", ["non-media-ext", "reserved-name"]],
  ] as const)("%s (%s, %s): %s %j", async (proposed, kind, extension, status, flags) => {
    const row = await rate({ proposed, kind, extension });
    expect([row.status, row.flags]).toEqual([status, flags]);
  });

  it("counts UTF-16 units of the relative path and honours the length and highlighting switches", async () => {
    const lengthOff = withGeneral({ safety: { ...DEFAULT_SETTINGS.general.safety, pathLengthCheck: false } });
    const lengthAbsent = withGeneral({ safety: { reservedNamesCheck: true } });
    const highlightOff = withGeneral({ encoding: { mode: "unicode", highlightNonLatin: false } });
    expect((await rate({ proposed: ofLength(256), settings: lengthOff })).flags).toEqual([]);
    expect((await rate({ proposed: ofLength(256), settings: lengthAbsent })).flags).toEqual([">255 path"]);
    expect((await rate({ proposed: `${"é".repeat(195)}/a.mkv`, settings: highlightOff })).flags).toEqual([">200 path"]);
    expect((await rate({ proposed: "Amélie.mkv", settings: highlightOff })).status).toBe("good");
  });

  it("an item outside every root is unmatched, also after an error; no roots leaves every item unmatched", async () => {
    const outside = { ...item, file: "/elsewhere/Movie.mkv" };
    expect(await rate({ item: outside, proposed: "con.mkv" })).toMatchObject({ status: "unmatched", flags: ["reserved-name", "unmapped"] });
    expect(await rate({ libraryRoots: [] })).toMatchObject({ status: "unmatched", flags: ["unmapped"] });
    expect(await rate({ libraryRoots: null })).toMatchObject({ status: "unmatched", flags: ["unmapped"] });
  });

  it("a failing sanitiser leaves the name as it is and the check on the bare name says why", async () => {
    expect(await rate({ proposed: "Movie/What?.mkv" }, failing)).toMatchObject({
      proposed: "Movie/What?.mkv",
      status: "error",
      flags: ["invalid-chars"],
    });
  });

  it("sanitises every element on its own and never keeps a dot element or a leading slash", async () => {
    expect((await rate({ proposed: "/Show: One/../Season 1/./Ep?.mkv" })).proposed).toBe("Show- One/_/Season 1/_/Ep-.mkv");
    expect((await rate({ proposed: "Kept: Folder/Movie: One.mkv", keptFolders: 1 })).proposed).toBe("Kept: Folder/Movie- One.mkv");
    expect(await rate({ proposed: "a/con/b.mkv" })).toMatchObject({ proposed: "a/con_file/b.mkv", status: "good" });
    expect(await rate({ proposed: "a/con.x/b.mkv" })).toMatchObject({ proposed: "a/con.x/b.mkv", status: "error", flags: ["reserved-name"] });
  });

  // A title with a line break or a right-to-left override ("\u202Eevil\u202C (2012).mkv" reads
  // "(2012) live/live.mkv" in the grid): every element loses them, kept folders too, also when the
  // sanitiser cannot be reached.
  it.each([
    ["Line1\nLine2/Line1\nLine2.mkv", "Line1Line2/Line1Line2.mkv"],
    ["Tab\tbed/Next\u0085Line.mkv", "Tabbed/NextLine.mkv"],
    ["\u202Eevil\u202C (2012)/\u202Eevil\u202C (2012).mkv", "evil (2012)/evil (2012).mkv"],
    ["\u061C\u200E\u200F\u202A\u202B\u202D\u2066\u2067\u2068\u2069\x7f\x1b/a\u00a0b\u200d.mkv", "_/a\u00a0b\u200d.mkv"],
    ["Line1\u2028Line2/Para1\u2029Para2\u061C.mkv", "Line1Line2/Para1Para2.mkv"],
    ["\u061B\u061D\u2027\u202F stay/a.mkv", "\u061B\u061D\u2027\u202F stay/a.mkv"],
  ])("no element keeps a control character: %j", async (proposed, expected) => {
    expect((await rate({ proposed })).proposed).toBe(expected);
    expect((await rate({ proposed }, failing)).proposed).toBe(expected);
    expect((await rate({ proposed, keptFolders: 1 })).proposed).toBe(expected);
  });

  it.each([
    ["artist AC/DC and album '..'", { artist: "AC/DC", album: "..", trackNumber: 1, track: "TNT", ext: ".mp3" }, "AC-DC/_/01 - TNT.mp3"],
    ["an album 'Live: 1977'", { artist: "A", album: "Live: 1977", trackNumber: 2, track: "B", ext: ".mp3" }, "A/Live- 1977/02 - B.mp3"],
    ["no album", { artist: "A", album: "", trackNumber: 3, track: "B", ext: ".mp3" }, "A/03 - B.mp3"],
  ])("metadata is data: %s", async (_case, fields, expected) => {
    const rendered = renderTemplate(DEFAULT_SETTINGS.templates.music, fieldsAsData(fields, "-"));
    expect((await rate({ proposed: rendered, kind: "music", extension: ".mp3" })).proposed).toBe(expected);
  });

  it("an episode title 'Part 1/2' adds no folder; a genre folder left empty leaves no leading slash", async () => {
    const episode = renderTemplate(DEFAULT_SETTINGS.templates.episode, fieldsAsData({ showTitle: "S", season: 1, episode: 2, title: "Part 1/2", ext: ".mkv" }, "-"));
    expect((await rate({ proposed: episode })).proposed).toBe("S - S01E02 - Part 1-2.mkv");
    const noGenre = renderTemplate("{genre}/{title}{ext}", { title: "Heat", ext: ".mkv" });
    expect(noGenre).toBe("/Heat.mkv");
    expect((await rate({ proposed: noGenre })).proposed).toBe("Heat.mkv");
    expect(renderTemplate("{title}", fieldsAsData({ title: "A\\B/C" }, "remove"))).toBe("ABC");
    expect(renderTemplate("{title}", fieldsAsData({ title: "A/B" }, "_"))).toBe("A_B");
  });
});

describe("rateProposalNow", () => {
  // Names that take each road through the element checks: dot, empty and control-only elements,
  // kept folders, a reserved name, a name the sanitiser changes, one that names nothing once
  // sanitised, flags already given.
  const proposals: Partial<ProposalToRate>[] = [
    {},
    { proposed: "//Movie (2010)//Movie (2010).mkv/" },
    { proposed: "A\u0007/..../Movie?.mkv" },
    { proposed: "Kept\u200e/Also: kept/con.mkv", keptFolders: 2 },
    { proposed: "Live: 1977/Live: 1977.mkv", kind: "music", extension: ".mp3" },
    { proposed: "\u0001\u0002/. ./Movie.ts", extension: ".ts" },
    { proposed: "a/con/b.mkv", flags: ["moved-to-extras"] },
  ];
  const answersOf = async (changes: Partial<ProposalToRate>) => {
    const answers = new Map<string, string>();
    const asking: Sanitize = async (name, replacement) => {
      const answer = await fakeSanitize(name, replacement);
      answers.set(name, answer);
      return answer;
    };
    return { expected: await rateProposal({ ...base, ...changes }, asking), answers };
  };

  it.each(proposals)("gives at once what the sanitiser's answers give once every one is known: %j", async (changes) => {
    const { expected, answers } = await answersOf(changes);
    const knowing: Sanitize = Object.assign(() => Promise.reject("asked again"), { known: (name: string) => answers.get(name) });
    const now = rateProposalNow({ ...base, ...changes }, knowing);
    expect(now).not.toBeInstanceOf(Promise);
    expect(now).toEqual(expected);
  });

  it.each(proposals)("asks what it does not know, from that element on, and ends where the asking road ends: %j", async (changes) => {
    const { expected, answers } = await answersOf(changes);
    // Only the first answer is known: the rest are asked, each once.
    const [first] = answers.keys();
    const asked: string[] = [];
    const partly: Sanitize = Object.assign(
      async (name: string, replacement: Parameters<Sanitize>[1]) => {
        asked.push(name);
        return fakeSanitize(name, replacement);
      },
      { known: (name: string) => (name === first ? answers.get(name) : undefined) },
    );
    const flags = [...(changes.flags ?? [])];
    const later = rateProposalNow({ ...base, ...changes, flags }, partly);
    // The caller's list of flags may change once the call is made: the rating keeps its own.
    flags.push("changed meanwhile");
    expect(await later).toEqual(expected);
    expect(asked).toEqual([...answers.keys()].filter((name) => name !== first));
  });
});
