// The colour theme: the preference is the setting `general.theme`; the theme in force is "dark" or
// "light" and is the class of the document element. "system" follows the operating system live.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useSettings } from "../base/settingsStore";
import type { ThemePreference } from "../base/settingsModel";

export type ResolvedTheme = "dark" | "light";

export interface ThemeContextValue {
  theme: ThemePreference;
  resolvedTheme: ResolvedTheme;
  setTheme: (theme: ThemePreference) => void;
  toggleTheme: () => void;
}

const ThemeContext = createContext<ThemeContextValue | null>(null);
const DARK_QUERY = "(prefers-color-scheme: dark)";

function systemTheme(): ResolvedTheme {
  return window.matchMedia?.(DARK_QUERY).matches ? "dark" : "light";
}

export function ThemeProvider({ children }: { children: ReactNode }) {
  const { settings, updateSettings } = useSettings();
  const theme = settings.general.theme;
  const [resolvedTheme, setResolvedTheme] = useState<ResolvedTheme>("dark");

  useEffect(() => {
    if (theme !== "system") {
      // Any value but "dark" (an imported "blue", say) shows the light colours.
      setResolvedTheme(theme === "dark" ? "dark" : "light");
      return;
    }
    setResolvedTheme(systemTheme());
    const query = window.matchMedia?.(DARK_QUERY);
    if (!query) return;
    const follow = () => setResolvedTheme(query.matches ? "dark" : "light");
    query.addEventListener("change", follow);
    return () => query.removeEventListener("change", follow);
  }, [theme]);

  useEffect(() => {
    const root = document.documentElement.classList;
    root.remove(resolvedTheme === "dark" ? "light" : "dark");
    root.add(resolvedTheme);
  }, [resolvedTheme]);

  const setTheme = useCallback(
    (next: ThemePreference) => updateSettings({ ...settings, general: { ...settings.general, theme: next } }),
    [settings, updateSettings],
  );
  const toggleTheme = useCallback(() => {
    if (theme === "system") setTheme(resolvedTheme === "dark" ? "light" : "dark");
    else setTheme(theme === "dark" ? "light" : "dark");
  }, [theme, resolvedTheme, setTheme]);

  const value = useMemo(
    () => ({ theme, resolvedTheme, setTheme, toggleTheme }),
    [theme, resolvedTheme, setTheme, toggleTheme],
  );
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeContextValue {
  const value = useContext(ThemeContext);
  if (!value) throw new Error("useTheme must be used within a ThemeProvider");
  return value;
}
