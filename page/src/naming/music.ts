// The proposed path of one music track: artist, album, an optional disc folder, the track number
// and title.
import type { UiSettings } from "../base/settingsModel";
import { rateProposalNow, type Eventually, type RatedProposal } from "./checks";
import {
  beginProposal,
  guidIds,
  nativeNamingBridge,
  renderFileName,
  textOf,
  toNfc,
  type MusicPreviewItem,
  type NamingBridge,
} from "./proposal";

export const ARTIST_ALBUM_TRACK_TEMPLATE = "{artist}/{album}/{trackNumber:02} - {track}{ext}";

/** A track's proposed path; at once when the sanitiser's answers are known already. */
export function proposeTrackName(
  item: MusicPreviewItem,
  template: string,
  settings: UiSettings,
  libraryFolder: string | null | undefined,
  libraryRoots: readonly string[] | null | undefined,
  bridge: NamingBridge = nativeNamingBridge,
): Eventually<RatedProposal> {
  const music = settings.music;
  const extension = beginProposal(item, "music", settings, [["track", "track"]], ".mp3");

  let trackNumber = item.trackNumber;
  if (music?.normalizeTrackNumbers === true && typeof trackNumber === "number" && trackNumber !== 0) {
    trackNumber = Math.min(Math.max(trackNumber, 1), 999);
  }
  const discFolder = music?.discSubfolders === true && typeof item.disc === "number" && item.disc > 1 ? `Disc ${item.disc}` : null;

  let usedTemplate: unknown = template;
  if (music?.formatAAT === true && !["{artist}", "{album}", "{track}"].every((part) => textOf(template).includes(part))) {
    usedTemplate = ARTIST_ALBUM_TRACK_TEMPLATE;
  }

  let name = renderFileName(
    "music",
    usedTemplate,
    {
      artist: item.artist,
      album: item.album,
      track: item.track,
      trackNumber: trackNumber ?? "",
      disc: item.disc ?? "",
      ext: extension,
      year: item.year ?? "",
      genre: textOf(item.genre),
      ...guidIds(item.guid),
    },
    settings,
    (safe) => `${textOf(safe.artist)}/${textOf(safe.album)}/${textOf(trackNumber).padStart(2, "0")} - ${textOf(safe.track)}`,
    extension,
  );
  // A disc folder the template already made is not made a second time.
  const folders = name.split("/").slice(0, -1).map((folder) => folder.toLowerCase());
  if (discFolder && !folders.includes(discFolder.toLowerCase())) {
    const cut = name.lastIndexOf("/") + 1;
    name = `${name.slice(0, cut)}${discFolder}/${name.slice(cut)}`;
  }
  name = toNfc(name);

  return rateProposalNow(
    { item, proposed: name, flags: [], extension, kind: "music", settings, libraryFolder, libraryRoots },
    bridge.sanitize,
  );
}
