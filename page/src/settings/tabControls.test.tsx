// @vitest-environment jsdom
// Every control of the five settings tabs writes its own key and nothing else.
import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../test/fakeBridge";
import { settingsWith } from "../test/settings";
import { GeneralTab } from "./GeneralTab";
import { MiscTab } from "./MiscTab";
import { DEFAULT_SETTINGS, type UiSettings } from "../base/settingsModel";
import { MoviesTab } from "./MoviesTab";
import { MusicTab } from "./MusicTab";
import { TvTab } from "./TvTab";

type TabKey = "general" | "misc" | "movies" | "tv" | "music";

let latest: UiSettings;
beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  installFakeBridge();
});

function Tab({ kind }: { kind: TabKey }) {
  const [settings, setSettings] = useState(settingsWith());
  latest = settings;
  const edit = (section: unknown) => setSettings({ ...settings, [kind]: section });
  if (kind === "general") return <GeneralTab settings={settings} onChange={edit} />;
  if (kind === "misc") return <MiscTab settings={settings} onChange={edit} />;
  if (kind === "movies") return <MoviesTab settings={settings} onChange={edit} onConfigureEditionParsers={() => {}} />;
  if (kind === "tv") return <TvTab settings={settings} onChange={edit} />;
  return <MusicTab settings={settings} onChange={edit} />;
}

/** The dotted paths at which two settings objects differ, with the new values. */
function changes(before: unknown, after: unknown, path = ""): Record<string, unknown> {
  const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
  if (!isObject(before) || !isObject(after)) return JSON.stringify(before) === JSON.stringify(after) ? {} : { [path]: after };
  const found: Record<string, unknown> = {};
  for (const key of new Set([...Object.keys(before), ...Object.keys(after)])) {
    Object.assign(found, changes(before[key], after[key], path ? `${path}.${key}` : key));
  }
  return found;
}

const user = () => userEvent.setup();

describe("each control writes its own key", () => {
  it.each([
    ["general", "Preview before renaming", "general.previewBeforeRename"],
    ["general", "txt", "general.saveRenameLog.txt"],
    ["general", "csv", "general.saveRenameLog.csv"],
    ["general", "json", "general.saveRenameLog.json"],
    ["general", "Auto-create rollback log (undo)", "general.autoRollbackLog"],
    ["general", "Highlight non\u2011Latin in preview", "general.encoding.highlightNonLatin"],
    ["general", "Path length check (warn >200, block >255)", "general.safety.pathLengthCheck"],
    ["general", "Reserved filenames check (Windows: CON, AUX, …)", "general.safety.reservedNamesCheck"],
    ["general", "Permissions check before renaming", "general.safety.permissionsCheck"],
    ["general", "Rename subtitles with video", "general.subtitles.renameWithVideo"],
    ["general", "Preserve language codes & suffixes", "general.subtitles.preserveLanguageCodes"],
    ["general", "Skip subtitles", "general.subtitles.skipSubtitles"],
    ["general", "Convert to UTF-8", "general.subtitles.convertToUtf8"],
    ["general", "Backup before conversion", "general.subtitles.backupBeforeConversion"],
    ["general", "Skip uncertain encoding detection", "general.subtitles.skipUncertainEncoding"],
    ["misc", "Path length check", "misc.warnings.pathLength"],
    ["misc", "Reserved names check", "misc.warnings.reservedNames"],
    ["misc", "Non-media detection (.txt, .nfo, .jpg)", "misc.warnings.nonMediaDetection"],
    ["movies", "Enable collections", "movies.collections.enabled"],
    ["movies", "Put every movie in its own folder", "movies.ownFolderPerMovie"],
    ["movies", "Create editions from file names", "movies.editions.createFromFilenames"],
    ["movies", "Create multiple edition tags (if applicable)", "movies.editions.createMultipleTags"],
    ["movies", "Move extras to Extras/", "movies.specials.moveExtras"],
    ["movies", "Mark ISO with [ISO]", "movies.specials.markISO"],
    ["tv", "Always put episodes in Season folders", "tv.seasonFolders"],
    ["tv", "Treat mini-series as TV shows", "tv.treatMiniSeriesAsTv"],
    ["tv", "Detect Extended / Uncut / Director's Cut episodes", "tv.detectCuts"],
    ["tv", "Detect OVA / Specials → Suggest Season 00", "tv.detectOVAsSeason00"],
    ["tv", "Normalize multi-episode files (E01-02 → E01E02)", "tv.normalizeMultiEpisode"],
    ["tv", "Warn if episode count doesn't match Plex DB", "tv.warnEpisodeCountMismatch"],
    ["tv", "Flatten per-episode subfolders", "tv.subtitles.flattenPerEpisodeSubfolders"],
    ["tv", "Handle non-matching names", "tv.subtitles.handleNonMatchingNames"],
    ["music", "Artist / Album / Track - Title format", "music.formatAAT"],
    ["music", "Put tracks into disc subfolders if multi-disc", "music.discSubfolders"],
    ["music", "Normalize track numbering (01-Track → 01 - Track)", "music.normalizeTrackNumbers"],
  ] as const)("%s switch %j flips %s", async (kind, label, path) => {
    render(<Tab kind={kind} />);
    await user().click(screen.getByRole("switch", { name: label }));
    const old = path.split(".").reduce<unknown>((value, key) => (value as Record<string, unknown>)[key], DEFAULT_SETTINGS);
    expect(changes(DEFAULT_SETTINGS, latest)).toEqual({ [path]: !old });
  });

  it.each([
    ["general", "Plex Login Persistence", "Remember in app config (less secure)", "general.authPersistence", "file"],
    ["general", "Mode", "Force ASCII only", "general.encoding.mode", "ascii"],
    ["general", "Conflict Handling", "Append suffix (2)", "general.conflictHandling", "suffix2"],
    ["general", "Language code handling", "Normalize (ISO-639-2)", "general.subtitles.languageCodeHandling", "normalize"],
    ["misc", "Unmatched Files", "Move to Unmatched/", "misc.unmatchedHandling", "move_unmatched"],
    ["misc", "Non-Media Files", "Delete (⚠ confirm)", "misc.nonMediaHandling", "delete"],
    ["movies", "Mode", "Only if 2+", "movies.collections.mode", "if2plus"],
    ["movies", "Naming style", "Suffix '(Collection)'", "movies.collections.naming", "suffix_collection"],
    ["movies", "Chronological prefix", "By collection order", "movies.chronologicalPrefix", "collection_order"],
    ["movies", "Folder structure", "By Year/Decade", "movies.folderStructure", "year_decade"],
    ["movies", "Alphabetical article handling", "Include (The Matrix → T)", "movies.alphaArticleHandling", "include"],
    ["movies", "Folder structure behavior", "Preserve existing (never change folder structure)", "movies.folderStructureBehavior", "preserve_existing"],
    ["movies", "Edition handling", "Keep both (- Extended Edition {edition-extended})", "movies.editions.mode", "both"],
    ["movies", "Include IDs in filenames", "Always add", "movies.ids", "auto_append_all"],
    ["movies", "Forced/SDH handling", "Normalize to .forced", "movies.subtitles.forcedSdhHandling", "normalize"],
    ["movies", "Unknown subtitle handling", "Append .unk", "movies.subtitles.unknownSubtitleHandling", "append_unk"],
    ["tv", "Include IDs in filenames", "None", "tv.ids", "none"],
    ["tv", "Multi-sub handling", "Number (.eng.1.srt, .eng.2.srt)", "tv.subtitles.multiSubHandling", "number"],
  ] as const)("%s option group %j: %j writes %s", async (kind, group, option, path, value) => {
    render(<Tab kind={kind} />);
    await user().click(within(screen.getByRole("radiogroup", { name: group })).getByRole("radio", { name: option }));
    expect(changes(DEFAULT_SETTINGS, latest)).toEqual({ [path]: value });
  });

  it.each([
    ["Separators (:)", "_", "separators"],
    ['Quotes (")', "`", "quotes"],
    ["Wildcards (* ?)", "remove", "wildcards"],
    ["Brackets (< >)", "[]", "brackets"],
    ["General (\\ / |)", "_", "general"],
  ])("misc select %j: %j writes characterReplacement.%s", async (label, value, key) => {
    render(<Tab kind="misc" />);
    await user().selectOptions(screen.getByLabelText(label), value);
    expect(changes(DEFAULT_SETTINGS, latest)).toEqual({ [`misc.characterReplacement.${key}`]: value });
  });
});
