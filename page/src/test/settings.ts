// Settings for a test: a changeable copy of the defaults, changed by the given function.
import { DEFAULT_SETTINGS, type UiSettings } from "../base/settingsModel";

export function settingsWith(change: (settings: UiSettings) => void = () => {}): UiSettings {
  const settings = structuredClone(DEFAULT_SETTINGS) as UiSettings;
  change(settings);
  return settings;
}
