// The Music tab: how tracks are organised, with its example panel.
import { MUSIC_SAMPLES, musicLines } from "./examples";
import type { UiSettings } from "../base/settingsModel";
import { ExampleColumn, ExamplePanel, SettingsPanel, SwitchRow, withMember } from "./panels";

type Music = UiSettings["music"];

export function MusicTab({ settings, onChange }: { settings: UiSettings; onChange: (music: Music) => void }) {
  const music = settings.music;
  const switchRow = (label: string, key: keyof Music) => (
    <SwitchRow label={label} checked={music[key]} onChange={(v) => onChange(withMember(music, key, v))} />
  );
  return (
    <div>
      <SettingsPanel title="Organization">
        {switchRow("Artist / Album / Track - Title format", "formatAAT")}
        {switchRow("Put tracks into disc subfolders if multi-disc", "discSubfolders")}
        {switchRow("Normalize track numbering (01-Track → 01 - Track)", "normalizeTrackNumbers")}
      </SettingsPanel>
      <ExamplePanel title="Music Organization Preview" heading="How music files are organized:">
        <ExampleColumn heading="Sample tracks:" lines={MUSIC_SAMPLES.map((sample) => sample.label)} />
        <ExampleColumn heading="Organized as:" lines={musicLines(music)} result />
      </ExamplePanel>
    </div>
  );
}
