import { afterEach, describe, expect, it, vi } from "vitest";
import type { UiSettings } from "../base/settingsModel";
import { fakeNamingBridge } from "../test/fakeNamingBridge";
import { settingsWith } from "../test/settings";
import { proposeTrackName } from "./music";
import type { MusicPreviewItem } from "./proposal";

const track = (extra: Partial<MusicPreviewItem> = {}): MusicPreviewItem => ({
  type: "music",
  ratingKey: "3",
  artist: "The Larkspurs",
  album: "Abbey Road",
  track: "Come Together",
  trackNumber: 1,
  disc: 1,
  file: "/music/Larkspurs/Abbey Road/01.mp3",
  ...extra,
});
const SIMPLE = "{trackNumber:02} - {track}{ext}";
const WITH_DISC = "{artist}/{album}[/Disc {disc}]/{trackNumber:02} - {track}{ext}";
const aatOff = (s: UiSettings) => (s.music.formatAAT = false);

async function propose(item: MusicPreviewItem, settings = settingsWith(), template = settings.templates.music) {
  return proposeTrackName(item, template, settings, "/srv/music", ["/music"], fakeNamingBridge().bridge);
}

afterEach(() => vi.restoreAllMocks());

describe("proposeTrackName", () => {
  it.each([
    ["the default layout", track(), settingsWith(), undefined, "The Larkspurs/Abbey Road/01 - Come Together.mp3"],
    ["disc 2", track({ disc: 2 }), settingsWith(), undefined, "The Larkspurs/Abbey Road/Disc 2/01 - Come Together.mp3"],
    ["disc folders off", track({ disc: 2 }), settingsWith((s) => (s.music.discSubfolders = false)), undefined, "The Larkspurs/Abbey Road/01 - Come Together.mp3"],
    ["a template without artist is replaced", track(), settingsWith(), SIMPLE, "The Larkspurs/Abbey Road/01 - Come Together.mp3"],
    ["the simple template kept", track(), settingsWith(aatOff), SIMPLE, "01 - Come Together.mp3"],
    ["the simple template on disc 2", track({ disc: 2 }), settingsWith(aatOff), SIMPLE, "Disc 2/01 - Come Together.mp3"],
    ["a disc folder the template made is not made twice", track({ disc: 2 }), settingsWith(), WITH_DISC, "The Larkspurs/Abbey Road/Disc 2/01 - Come Together.mp3"],
    ["an artist and an album of one name keep both folders", track({ artist: "The Beatles", album: "The Beatles", disc: 2, track: "Birthday", file: "/music/The Beatles/The Beatles/Disc 2/01 Birthday.flac" }), settingsWith(), WITH_DISC, "The Beatles/The Beatles/Disc 2/01 - Birthday.flac"],
    ["a number above 999", track({ trackNumber: 1234 }), settingsWith(), undefined, "The Larkspurs/Abbey Road/999 - Come Together.mp3"],
    ["a number left as it is", track({ trackNumber: 1234 }), settingsWith((s) => (s.music.normalizeTrackNumbers = false)), undefined, "The Larkspurs/Abbey Road/1234 - Come Together.mp3"],
    ["no number leaves no separator in front", track({ trackNumber: undefined, track: "Untitled Bonus", file: "/music/a/b.flac" }), settingsWith(), undefined, "The Larkspurs/Abbey Road/Untitled Bonus.flac"],
    ["no title leaves no separator before the extension", track({ track: "" }), settingsWith(), undefined, "The Larkspurs/Abbey Road/01.mp3"],
    ["an upper-case extension", track({ file: "/music/a/song.FLAC" }), settingsWith(), undefined, "The Larkspurs/Abbey Road/01 - Come Together.FLAC"],
    ["an artist with a slash", track({ artist: "AC/DC", album: "..", track: "T.N.T." }), settingsWith(), undefined, "AC-DC/_/01 - T.N.T..mp3"],
  ])("%s", async (_, item, settings, template, proposed) => {
    const row = await propose(item, settings, template);
    expect(row).toMatchObject({ id: "3", kind: "music", proposed, status: "good", flags: [] });
    expect(row.proposed.split("/")).not.toContain("..");
  });

  it("flags a file that is not audio without changing the status", async () => {
    const row = await propose(track({ file: "/music/a/book.m4b" }));
    expect(row).toMatchObject({ proposed: "The Larkspurs/Abbey Road/01 - Come Together.m4b", status: "good", flags: ["non-audio-ext"] });
  });

  it("renames the track by a manual fix, in the metadata too", async () => {
    const item = track();
    const settings = settingsWith((s) => {
      s.manualFixes = [{ ratingKey: "3", mediaType: "music", overrides: { track: "Something" }, createdAt: 1 }];
    });
    expect((await propose(item, settings)).proposed).toBe("The Larkspurs/Abbey Road/01 - Something.mp3");
    expect(item.track).toBe("Something");
  });

  it("falls back to artist, album and number when the template cannot render", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const row = await propose(track({ artist: "AC/DC", trackNumber: 3 }), settingsWith(aatOff), 7 as unknown as string);
    expect(row.proposed).toBe("AC-DC/Abbey Road/03 - Come Together.mp3");
    expect(error).toHaveBeenCalledWith("Error rendering music template:", expect.anything());
  });
});
