// Holds the page's settings for every screen: local storage keeps them across runs, and every
// change is mirrored into the settings file under "ui". At start the file's copy is merged over
// the local one, so either copy restores the other.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { invoke, NATIVE_UNAVAILABLE } from "./bridge";
import { deepMergeSettings, redactTokens, withDefaultTypes } from "./settingsMerge";
import { DEFAULT_SETTINGS, type UiSettings } from "./settingsModel";

export const STORAGE_KEY = "kestrova.settings.v1";

/**
 * How the start-up read of the settings file went: Home's sign-in restore, tests and the window's
 * smoke test wait on it.
 */
export type NativeSettingsState = "checking" | "answered" | "failed";

export interface SettingsContextValue {
  settings: UiSettings;
  updateSettings: (next: UiSettings) => void;
  settingsVersion: number;
  nativeState: NativeSettingsState;
}

const SettingsContext = createContext<SettingsContextValue | null>(null);

/** `source` merged over `target`, each member the model knows kept to its default's type. */
function settingsOver(target: UiSettings, source: unknown): UiSettings {
  return withDefaultTypes(DEFAULT_SETTINGS, deepMergeSettings(target, source));
}

export function loadSettings(): UiSettings {
  try {
    const text = localStorage.getItem(STORAGE_KEY);
    if (!text) {
      console.log("No saved settings found, using defaults");
      return DEFAULT_SETTINGS;
    }
    const first = text.trim()[0];
    if (first !== "{" && first !== "[") {
      console.warn("Invalid settings format in localStorage, using defaults");
      return DEFAULT_SETTINGS;
    }
    const loaded = settingsOver(DEFAULT_SETTINGS, JSON.parse(text));
    console.log("Loaded settings from localStorage:", redactTokens(loaded));
    return loaded;
  } catch (error) {
    console.error("Failed to load settings from localStorage:", error);
    return DEFAULT_SETTINGS;
  }
}

function storeLocally(settings: UiSettings): void {
  localStorage.setItem(STORAGE_KEY, JSON.stringify(settings));
}

/** Writes local storage and sends the settings to the native side without waiting for it. */
export function saveSettings(settings: UiSettings): void {
  console.log("Saving settings:", redactTokens(settings));
  try {
    storeLocally(settings);
    console.log("Settings saved to localStorage");
  } catch (error) {
    console.error("Failed to save settings to localStorage:", error);
  }
  try {
    invoke("save_settings", { settings: { ui: settings } }).then(
      () => console.log("Settings saved to the settings file"),
      (error: unknown) => {
        if (error === NATIVE_UNAVAILABLE) console.log("Native settings save skipped: the native side is not available");
        else console.error("Failed to save settings to the settings file:", error);
      },
    );
  } catch (error) {
    console.error("Error saving settings:", error);
  }
}

export function SettingsProvider({ children }: { children: ReactNode }) {
  const [loaded] = useState(loadSettings);
  const [settings, setSettings] = useState<UiSettings>(loaded);
  const [settingsVersion, setSettingsVersion] = useState(0);
  const [nativeState, setNativeState] = useState<NativeSettingsState>("checking");
  const started = useRef(false);

  const updateSettings = useCallback((next: UiSettings) => {
    setSettings(next);
    setSettingsVersion((version) => version + 1);
    saveSettings(next);
  }, []);

  // Start-up merge: the file's copy wins over the local one for every member both hold.
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    invoke("get_settings").then(
      (answer) => {
        console.log("Settings file:", redactTokens(answer));
        const ui = answer?.ui;
        if (ui !== undefined && ui !== null) {
          const merged = settingsOver(loaded, ui);
          console.log("Merged settings:", redactTokens(merged));
          setSettings(merged);
          try {
            storeLocally(merged);
            console.log("Merged settings saved back to localStorage");
          } catch (error) {
            console.error("Failed to save merged settings to localStorage:", error);
          }
        } else {
          console.log("The settings file holds no page settings; the local settings stand");
        }
        setNativeState("answered");
      },
      (error: unknown) => {
        console.log("Settings file not read; the local settings stand:", error);
        setNativeState("failed");
      },
    );
  }, [loaded]);

  // The console's handle on the store, always holding the latest settings.
  useEffect(() => {
    const global = window as unknown as { kestrova?: Record<string, unknown> };
    global.kestrova ??= {};
    global.kestrova.settings = {
      loadSettings,
      saveSettings,
      getCurrentSettings: () => settings,
      resetToDefaults: () => {
        console.log("Resetting settings to defaults");
        updateSettings(DEFAULT_SETTINGS);
      },
    };
  }, [settings, updateSettings]);

  const value = useMemo(
    () => ({ settings, updateSettings, settingsVersion, nativeState }),
    [settings, updateSettings, settingsVersion, nativeState],
  );
  return <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>;
}

export function useSettings(): SettingsContextValue {
  const value = useContext(SettingsContext);
  if (!value) throw new Error("useSettings must be used within a SettingsProvider");
  return value;
}
