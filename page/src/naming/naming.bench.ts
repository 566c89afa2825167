// The naming engine over 10,000 items: rendering, edition detection and the local checks
// (per-element sanitising with a fake of the native sanitiser, status and flags).
// Run with `npm run bench`; divide the time of one round by 10,000 for the time per item.
import { bench, describe } from "vitest";
import { DEFAULT_SETTINGS } from "../base/settingsModel";
import { fakeSanitize } from "../test/fakeSanitize";
import { rateProposal } from "./checks";
import { parseEditionFromFilename } from "./editions";
import { fieldsAsData, renderTemplate } from "./template";

const ITEMS = 10_000;
const items = Array.from({ length: ITEMS }, (_, i) => ({
  ratingKey: String(i),
  file: `/media/movies/Movie ${i} (${1950 + (i % 70)})/Movie.${i}.${i % 3 ? "Extended.Remastered" : "BluRay"}.1080p.mkv`,
  fields: { title: `Movie ${i}: The Return`, year: 1950 + (i % 70), edition: i % 2 ? "Extended" : "", ext: ".mkv" },
}));
const nested = "{title}[ ({year}[ - {edition}])]{ext}";
const rendered = items.map((item) => renderTemplate(nested, item.fields));

describe(`naming ${ITEMS} items`, () => {
  bench("render", () => {
    for (const item of items) renderTemplate(nested, fieldsAsData(item.fields, "-"));
  });
  bench("edition detection", () => {
    for (const item of items) parseEditionFromFilename(item.file, DEFAULT_SETTINGS.movies.editions.parsers);
  });
  bench("local checks", async () => {
    for (let i = 0; i < ITEMS; i++) {
      await rateProposal(
        {
          item: items[i],
          proposed: rendered[i],
          extension: ".mkv",
          kind: "movie",
          settings: DEFAULT_SETTINGS,
          libraryFolder: "/srv/movies",
          libraryRoots: ["/media/movies"],
        },
        fakeSanitize,
      );
    }
  });
});
