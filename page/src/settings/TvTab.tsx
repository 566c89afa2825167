// The TV Shows tab: structure, detection and ids, subtitles, with the structure and the episode
// example panels.
import { detectionFeatures, EPISODE_SAMPLES, episodeLines, structureFeatures, TV_STRUCTURE_SAMPLES, tvStructureLines } from "./examples";
import type { UiSettings } from "../base/settingsModel";
import { IncludeIdsRow } from "./MoviesTab";
import { ExampleColumn, ExamplePanel, RadioRow, SettingsPanel, SwitchRow, withMember } from "./panels";

type Tv = UiSettings["tv"];

function FeatureList({ heading, lines }: { heading: string; lines: string[] }) {
  return (
    <div className="min-w-0 flex-1 text-xs">
      <div className="mb-1 font-semibold text-neutral-300">{heading}</div>
      {lines.map((line) => (
        <div key={line} className="text-neutral-200">
          {line}
        </div>
      ))}
    </div>
  );
}

export function TvTab({ settings, onChange }: { settings: UiSettings; onChange: (tv: Tv) => void }) {
  const tv = settings.tv;
  const set = <K extends keyof Tv>(key: K, value: Tv[K]) => onChange(withMember(tv, key, value));
  const setSubtitles = <K extends keyof Tv["subtitles"]>(key: K, value: Tv["subtitles"][K]) =>
    set("subtitles", withMember(tv.subtitles, key, value));
  const switchRow = (label: string, key: "seasonFolders" | "treatMiniSeriesAsTv" | "detectCuts" | "detectOVAsSeason00" | "normalizeMultiEpisode" | "warnEpisodeCountMismatch") => (
    <SwitchRow label={label} checked={tv[key]} onChange={(v) => set(key, v)} />
  );

  return (
    <div>
      <SettingsPanel title="Structure">
        {switchRow("Always put episodes in Season folders", "seasonFolders")}
        {switchRow("Treat mini-series as TV shows", "treatMiniSeriesAsTv")}
      </SettingsPanel>

      <ExamplePanel title="TV Structure Preview" heading="How structure settings affect TV show organization:">
        <ExampleColumn heading="Sample shows:" lines={TV_STRUCTURE_SAMPLES.map((sample) => sample.label)} />
        <ExampleColumn heading="Show types:" lines={TV_STRUCTURE_SAMPLES.map((sample) => sample.type)} />
        <ExampleColumn heading="Organized as:" lines={tvStructureLines(tv)} result />
      </ExamplePanel>

      <SettingsPanel title="Detection">
        {switchRow("Detect Extended / Uncut / Director's Cut episodes", "detectCuts")}
        {switchRow("Detect OVA / Specials → Suggest Season 00", "detectOVAsSeason00")}
        {switchRow("Normalize multi-episode files (E01-02 → E01E02)", "normalizeMultiEpisode")}
        {switchRow("Warn if episode count doesn't match Plex DB", "warnEpisodeCountMismatch")}
        <IncludeIdsRow value={tv.ids} onChange={(v) => set("ids", v)} />
      </SettingsPanel>

      <ExamplePanel
        title="TV Episode Preview"
        heading="How episode naming works with current settings:"
        below={
          <>
            <p className="text-xs text-neutral-300">
              Template: <code className="font-mono text-neutral-100">{settings.templates.episode}</code>
            </p>
            <div className="flex gap-4">
              <FeatureList heading="Detection Features:" lines={detectionFeatures(tv)} />
              <FeatureList heading="Structure Features:" lines={structureFeatures(tv)} />
            </div>
          </>
        }
      >
        <ExampleColumn heading="Sample episodes:" lines={EPISODE_SAMPLES.map((sample) => sample.label)} />
        <ExampleColumn heading="Organized as:" lines={episodeLines(tv, settings.templates.episode)} result />
      </ExamplePanel>

      <SettingsPanel title="Subtitles">
        <SwitchRow
          label="Flatten per-episode subfolders"
          checked={tv.subtitles.flattenPerEpisodeSubfolders}
          onChange={(v) => setSubtitles("flattenPerEpisodeSubfolders", v)}
        />
        <SwitchRow
          label="Handle non-matching names"
          checked={tv.subtitles.handleNonMatchingNames}
          onChange={(v) => setSubtitles("handleNonMatchingNames", v)}
        />
        <RadioRow
          label="Multi-sub handling"
          value={tv.subtitles.multiSubHandling}
          onChange={(v) => setSubtitles("multiSubHandling", v)}
          options={[
            { value: "preserve", label: "Preserve" },
            { value: "number", label: "Number (.eng.1.srt, .eng.2.srt)" },
            { value: "first_only", label: "First Only" },
          ]}
        />
      </SettingsPanel>
    </div>
  );
}
