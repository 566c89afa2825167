import { describe, expect, it } from "vitest";
import type { RenameOperation } from "../base/bridge";
import { markDuplicateTargets, type ProposalRow } from "./proposal";
import { pairSubtitleOperations } from "./subtitles";

const row = (plexPath: string, proposed: string, id = plexPath): ProposalRow => ({
  id,
  kind: "movie",
  filePath: plexPath,
  plexPath,
  proposed,
  status: "good",
  flags: [],
});
const sub = (original_path: string): RenameOperation => ({
  operation_type: "rename",
  original_path,
  new_path: "ignored",
  backup_path: null,
  operation_id: `subtitle_${original_path}`,
});
const pathsOf = (r: ProposalRow) => r.subtitleOperations?.map((op) => op.proposedPath);

describe("pairSubtitleOperations", () => {
  it.each([
    ["/m/Inception.2010.mkv", "Inception/Inception (2010).mkv", "E:\\Movies\\Inception.2010.en.srt", "Inception/Inception (2010).en.srt"],
    ["/m/Inception.2010.mkv", "Inception/Inception (2010).mkv", "/l/Inception.2010.en.forced.srt", "Inception/Inception (2010).en.forced.srt"],
    ["/m/Inception.2010.mkv", "Inception/Inception (2010).mkv", "/l/Inception.2010.srt", "Inception/Inception (2010).srt"],
    ["/m/The.Big.Movie.mkv", "Big/Big.mkv", "/l/The.Big.Movie.srt", "Big/Big.srt"],
    ["/m/Movie.mkv", "Movie (2001)/Movie (2001).mkv", "/l/Movie.eng.sdh.srt", "Movie (2001)/Movie (2001).eng.sdh.srt"],
    ["/tv/Show.S01E01.mkv", "Show/Season 01/Show - S01E01 - Pilot.mkv", "/l/Show.S01E01.English.srt", "Show/Season 01/Show - S01E01 - Pilot.English.srt"],
    ["/tv/Show - S01E01.mkv", "Show/Season 01/Show - S01E01 - Pilot.mkv", "/l/Show - S01E01 (forced).srt", "Show/Season 01/Show - S01E01 - Pilot (forced).srt"],
    ["/m/Title.mkv", "Title.mkv", "/l/Title.en.srt", "Title.en.srt"],
    ["/m/Film.mkv", "Film/Film.mkv", "/l/Film.1.en.srt", "Film/Film.1.en.srt"],
    ["C:\\m\\Film.avi", "Film/Film.avi", "/l/Film", "Film/Film"],
  ])("%s proposed as %s: %s → %s", (plexPath, proposed, subtitle, expected) => {
    const [paired] = pairSubtitleOperations([row(plexPath, proposed)], { subtitle_operations: [sub(subtitle)] });
    expect(paired.subtitleOperations).toEqual([{ originalPath: subtitle, proposedPath: expected, operationType: "rename" }]);
  });

  // Every tag after the video's stem is kept: region, script, a language written out, and the
  // kinds forced, sdh and cc in any order, written after the language.
  it("keeps every tag of the subtitles of one video, so no two land on one name", () => {
    const tags = [
      ["Inception.2010.pt-BR.srt", "Inception (2010).pt-BR.srt"],
      ["Inception.2010.zh-Hans.srt", "Inception (2010).zh-Hans.srt"],
      ["Inception.2010.English.srt", "Inception (2010).English.srt"],
      ["Inception.2010.srt", "Inception (2010).srt"],
      ["Inception.2010.forced.en.srt", "Inception (2010).en.forced.srt"],
      ["Inception.2010.SDH.eng.CC.srt", "Inception (2010).eng.SDH.CC.srt"],
      ["Inception.2010.en.sdh.srt", "Inception (2010).en.sdh.srt"],
      ["Inception.2010.fr.ass", "Inception (2010).fr.ass"],
    ];
    const rows = [row("/m/Inception.2010.mkv", "Inception (2010)/Inception (2010).mkv")];
    pairSubtitleOperations(rows, { subtitle_operations: tags.map(([name]) => sub(`/l/${name}`)) });
    expect(pathsOf(rows[0])).toEqual(tags.map(([, name]) => `Inception (2010)/${name}`));
  });

  it("gives a subtitle only to the video whose stem it continues, the longest stem first", () => {
    const rows = [
      row("/m/Movie.mkv", "A/A.mkv"),
      row("/m/Movie 2.mkv", "B/B.mkv"),
      row("/tv/Show - S01E1.mkv", "C/C.mkv"),
      row("/m/Film.mkv", "D/D.mkv"),
    ];
    pairSubtitleOperations(rows, {
      subtitle_operations: ["/l/Movie 2.en.srt", "/l/movie.en.srt", "/l/Show - S01E10.en.srt", "/l/Filmography.srt", "/l/Movie.srt"].map(sub),
    });
    expect(rows.map(pathsOf)).toEqual([["A/A.srt"], ["B/B.en.srt"], undefined, undefined]);
  });

  it("reads the character after a stem whatever its script: a letter or digit continues the name", () => {
    const rows = [row("/m/Amélie.mkv", "A/A.mkv"), row("/m/Amél.mkv", "B/B.mkv"), row("/m/Ω.mkv", "C/C.mkv"), row("/m/X.mkv", "D/D.mkv")];
    pairSubtitleOperations(rows, {
      subtitle_operations: ["/l/Amélie.fr.srt", "/l/Amélie2.srt", "/l/Amélé.srt", "/l/Ω٣.srt", "/l/Ω𝐀.srt", "/l/X😀.srt", "/l/Ω 𝐀.srt"].map(sub),
    });
    // What follows a claimed stem otherwise than after a "." stays as written.
    expect(rows.map(pathsOf)).toEqual([["A/A.fr.srt"], undefined, ["C/C 𝐀.srt"], ["D/D😀.srt"]]);
  });

  it("pairs a subtitle listed twice once, and leaves rows untouched without operations", () => {
    const rows = [row("/m/Movie.mkv", "A/A.mkv")];
    pairSubtitleOperations(rows, { subtitle_operations: [sub("/l/Movie.en.srt"), sub("/l/Movie.en.srt")] });
    expect(pathsOf(rows[0])).toEqual(["A/A.en.srt"]);

    const untouched = [row("/m/Movie.mkv", "A/A.mkv")];
    pairSubtitleOperations(untouched, { subtitle_operations: [] });
    pairSubtitleOperations(untouched, {} as never);
    pairSubtitleOperations(untouched, null);
    expect(untouched[0]).not.toHaveProperty("subtitleOperations");
  });

  it("gives a subtitle of two same-stem videos to the one in its folder, else to the first", () => {
    const context = { libraryFolder: "/srv/movies", libraryRoots: ["/movies"] };
    const rows = [row("/movies/A/Movie.mkv", "A/Movie (1).mkv"), row("/movies/B/Movie.mkv", "B/Movie (2).mkv")];
    pairSubtitleOperations(rows, { subtitle_operations: [sub("/srv/movies/B/Movie.en.srt"), sub("/elsewhere/Movie.fr.srt")] }, context);
    expect(rows.map(pathsOf)).toEqual([["A/Movie (1).fr.srt"], ["B/Movie (2).en.srt"]]);
  });

  it("never lets a video without a stem claim subtitles", () => {
    const rows = [row("/m/.mkv", "X/X.mkv")];
    pairSubtitleOperations(rows, { subtitle_operations: [sub("/l/.en.srt"), sub("/l/Other.srt")] });
    expect(rows[0]).not.toHaveProperty("subtitleOperations");
  });
});

describe("markDuplicateTargets", () => {
  it("rates both rows of one target an error, letter case ignored", () => {
    const rows = [row("/m/Film - Trailer.mkv", "Extras/Film.mkv"), row("/m/Film - Interview.mkv", "extras/film.mkv"), row("/m/Other.mkv", "Other/Other.mkv")];
    rows[1].status = "unmatched";
    markDuplicateTargets(rows);
    expect(rows.map((r) => [r.status, r.flags])).toEqual([
      ["error", ["duplicate-target"]],
      ["error", ["duplicate-target"]],
      ["good", []],
    ]);
  });

  it("counts the subtitle operations of the run: two subtitles of one video onto one name", () => {
    const rows = [row("/m/X.mkv", "X/X.mkv"), row("/m/Y.mkv", "Y/Y.mkv")];
    pairSubtitleOperations(rows, { subtitle_operations: [sub("/l/X.en.srt"), sub("/l/X.EN.srt"), sub("/l/Y.en.srt")] });
    markDuplicateTargets(markDuplicateTargets(rows));
    expect(rows.map((r) => [r.status, r.flags])).toEqual([
      ["error", ["duplicate-target"]],
      ["good", []],
    ]);
  });
});
