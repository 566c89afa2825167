// The Movies tab: collections, folders and ordering, editions and ids, subtitles, with three
// example panels and the button that opens the edition-parser dialog.
import { COLLECTION_SAMPLES, collectionLines, EDITION_SAMPLES, editionLines, FOLDER_SAMPLES, folderStructureLines } from "./examples";
import { actionButton } from "./GeneralTab";
import type { UiSettings } from "../base/settingsModel";
import { ExampleColumn, ExamplePanel, LabelledSwitch, RadioRow, SettingRow, SettingsPanel, SwitchRow, withMember } from "./panels";

type Movies = UiSettings["movies"];

/** The ids row that the Movies and the TV Shows tabs share. */
export function IncludeIdsRow({ value, onChange }: { value: string; onChange: (value: string) => void }) {
  return (
    <RadioRow
      label="Include IDs in filenames"
      value={value}
      onChange={onChange}
      options={[
        { value: "none", label: "None" },
        { value: "preserve", label: "Keep unchanged" },
        { value: "auto_append_all", label: "Always add" },
      ]}
    />
  );
}

export function MoviesTab({
  settings,
  onChange,
  onConfigureEditionParsers,
}: {
  settings: UiSettings;
  onChange: (movies: Movies) => void;
  onConfigureEditionParsers: () => void;
}) {
  const movies = settings.movies;
  const set = <K extends keyof Movies>(key: K, value: Movies[K]) => onChange(withMember(movies, key, value));
  const setCollections = <K extends keyof Movies["collections"]>(key: K, value: Movies["collections"][K]) =>
    set("collections", withMember(movies.collections, key, value));
  const setEditions = <K extends keyof Movies["editions"]>(key: K, value: Movies["editions"][K]) =>
    set("editions", withMember(movies.editions, key, value));
  const setSpecial = (key: keyof Movies["specials"], value: boolean) => set("specials", withMember(movies.specials, key, value));
  const setSubtitles = <K extends keyof Movies["subtitles"]>(key: K, value: Movies["subtitles"][K]) =>
    set("subtitles", withMember(movies.subtitles, key, value));

  return (
    <div>
      <SettingsPanel title="Collections">
        <SwitchRow label="Enable collections" checked={movies.collections.enabled} onChange={(v) => setCollections("enabled", v)} />
        <RadioRow
          label="Mode"
          value={movies.collections.mode}
          onChange={(v) => setCollections("mode", v)}
          options={[
            { value: "always", label: "Always" },
            { value: "if2plus", label: "Only if 2+" },
          ]}
        />
        <RadioRow
          label="Naming style"
          value={movies.collections.naming}
          onChange={(v) => setCollections("naming", v)}
          options={[
            { value: "original", label: "Original" },
            { value: "prefix_", label: "Prefix _" },
            { value: "prefix_collection", label: "Prefix 'Collection - '" },
            { value: "suffix_collection", label: "Suffix '(Collection)'" },
          ]}
        />
      </SettingsPanel>

      <ExamplePanel title="Collections Preview" heading="How collection settings affect movie organization:">
        <ExampleColumn heading="Sample movies:" lines={COLLECTION_SAMPLES.map((sample) => sample.label)} />
        <ExampleColumn heading="Collections:" lines={COLLECTION_SAMPLES.map((sample) => sample.collection ?? "(No Collection)")} />
        <ExampleColumn heading="Organized as:" lines={collectionLines(movies)} result />
      </ExamplePanel>

      <SettingsPanel title="Folders & Ordering">
        <RadioRow
          label="Chronological prefix"
          value={movies.chronologicalPrefix}
          onChange={(v) => set("chronologicalPrefix", v)}
          options={[
            { value: "none", label: "None" },
            { value: "year", label: "By year" },
            { value: "collection_order", label: "By collection order" },
          ]}
        />
        <RadioRow
          label="Folder structure"
          value={movies.folderStructure}
          onChange={(v) => set("folderStructure", v)}
          options={[
            { value: "none", label: "None" },
            { value: "alpha", label: "Alphabetical" },
            { value: "alpha_ranges", label: "Alphabet ranges" },
            { value: "genre", label: "By Genre" },
            { value: "year_decade", label: "By Year/Decade" },
          ]}
        />
        <RadioRow
          label="Alphabetical article handling"
          value={movies.alphaArticleHandling}
          onChange={(v) => set("alphaArticleHandling", v)}
          options={[
            { value: "ignore", label: "Ignore (The Matrix → M)" },
            { value: "include", label: "Include (The Matrix → T)" },
          ]}
        />
        <RadioRow
          label="Folder structure behavior"
          value={movies.folderStructureBehavior}
          onChange={(v) => set("folderStructureBehavior", v)}
          options={[
            { value: "intelligent", label: "Intelligent (preserve good existing structure)" },
            { value: "reorganize_all", label: "Reorganize all (apply settings to everything)" },
            { value: "preserve_existing", label: "Preserve existing (never change folder structure)" },
          ]}
        />
        <SwitchRow label="Put every movie in its own folder" checked={movies.ownFolderPerMovie} onChange={(v) => set("ownFolderPerMovie", v)} />
      </SettingsPanel>

      <ExamplePanel title="Folder Structure Preview" heading="Example organizations with current settings:">
        <ExampleColumn heading="Sample movies:" lines={FOLDER_SAMPLES.map(({ title, year }) => `${title} (${year})`)} />
        <ExampleColumn heading="Would organize as:" lines={folderStructureLines(movies)} result />
      </ExamplePanel>

      <SettingsPanel title="Editions & Versions">
        <RadioRow
          label="Edition handling"
          value={movies.editions.mode}
          onChange={(v) => setEditions("mode", v)}
          options={[
            { value: "preserve", label: "Preserve Plex tokens ({edition-extended})" },
            { value: "expand", label: "Expand to human-readable (- Extended Edition)" },
            { value: "both", label: "Keep both (- Extended Edition {edition-extended})" },
            { value: "none", label: "None" },
          ]}
        />
        <SwitchRow
          label="Create editions from file names"
          checked={movies.editions.createFromFilenames}
          onChange={(v) => setEditions("createFromFilenames", v)}
        />
        <SwitchRow
          label="Create multiple edition tags (if applicable)"
          checked={movies.editions.createMultipleTags}
          disabled={!movies.editions.createFromFilenames}
          onChange={(v) => setEditions("createMultipleTags", v)}
        />
        <SettingRow label="Configure edition parsers">
          <button type="button" onClick={onConfigureEditionParsers} className={actionButton}>
            Configure
          </button>
        </SettingRow>
        <SettingRow label="Special cases">
          <LabelledSwitch label="Move extras to Extras/" checked={movies.specials.moveExtras} onChange={(v) => setSpecial("moveExtras", v)} />
          <LabelledSwitch label="Mark ISO with [ISO]" checked={movies.specials.markISO} onChange={(v) => setSpecial("markISO", v)} />
        </SettingRow>
        <IncludeIdsRow value={movies.ids} onChange={(v) => set("ids", v)} />
      </SettingsPanel>

      <ExamplePanel title="Editions Preview" heading="How edition settings affect movie names:">
        <ExampleColumn heading="Sample movies:" lines={EDITION_SAMPLES.map((sample) => sample.label)} />
        <ExampleColumn heading="Final filename:" lines={editionLines(movies)} result />
      </ExamplePanel>

      <SettingsPanel title="Subtitles">
        <RadioRow
          label="Forced/SDH handling"
          value={movies.subtitles.forcedSdhHandling}
          onChange={(v) => setSubtitles("forcedSdhHandling", v)}
          options={[
            { value: "preserve", label: "Preserve" },
            { value: "normalize", label: "Normalize to .forced" },
            { value: "strip", label: "Strip .sdh" },
          ]}
        />
        <RadioRow
          label="Unknown subtitle handling"
          value={movies.subtitles.unknownSubtitleHandling}
          onChange={(v) => setSubtitles("unknownSubtitleHandling", v)}
          options={[
            { value: "preserve", label: "Preserve" },
            { value: "append_unk", label: "Append .unk" },
          ]}
        />
      </SettingsPanel>
    </div>
  );
}
