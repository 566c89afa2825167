// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SettingsProvider, STORAGE_KEY, useSettings } from "../base/settingsStore";
import { installFakeBridge } from "../test/fakeBridge";
import { ThemeProvider, useTheme } from "./theme";

// The system's colour scheme, switchable while the page runs.
function fakeColourScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  };
  window.matchMedia = vi.fn(() => query) as unknown as typeof window.matchMedia;
  return {
    set(next: boolean) {
      dark = next;
      listeners.forEach((listener) => listener());
    },
    listeners,
  };
}

const wrapper = ({ children }: { children: ReactNode }) => (
  <SettingsProvider>
    <ThemeProvider>{children}</ThemeProvider>
  </SettingsProvider>
);
const useBoth = () => ({ theme: useTheme(), store: useSettings() });
const rootClass = () => document.documentElement.className;

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  installFakeBridge({ get_settings: {}, save_settings: null });
});
afterEach(() => vi.restoreAllMocks());

describe("ThemeProvider", () => {
  it("follows the system live under \"system\"; the toggle then stores the opposite explicit theme", async () => {
    const system = fakeColourScheme(false);
    localStorage.setItem(STORAGE_KEY, JSON.stringify({ general: { theme: "system" } }));
    const { result } = renderHook(useBoth, { wrapper });
    await waitFor(() => expect(result.current.theme.resolvedTheme).toBe("light"));
    expect(rootClass()).toBe("light");
    act(() => system.set(true));
    expect(result.current.theme.resolvedTheme).toBe("dark");
    expect(rootClass()).toBe("dark");
    act(() => result.current.theme.toggleTheme());
    expect(result.current.store.settings.general.theme).toBe("light");
    expect(rootClass()).toBe("light");
    // No longer "system": the listener is gone and a system change does nothing.
    expect(system.listeners.size).toBe(0);
    act(() => system.set(false));
    expect(result.current.theme.resolvedTheme).toBe("light");
  });

  it.each([
    ["dark", "dark", "light"],
    ["light", "light", "dark"],
    ["blue", "light", "dark"],
  ])("preference %s shows %s, and the toggle stores %s", async (stored, shown, toggled) => {
    fakeColourScheme(true);
    localStorage.setItem(STORAGE_KEY, JSON.stringify({ general: { theme: stored } }));
    const { result } = renderHook(useBoth, { wrapper });
    await waitFor(() => expect(rootClass()).toBe(shown));
    act(() => result.current.theme.toggleTheme());
    expect(result.current.store.settings.general.theme).toBe(toggled);
    expect(result.current.store.settingsVersion).toBe(1);
  });

  it("useTheme outside its provider says so", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => renderHook(() => useTheme())).toThrow("useTheme must be used within a ThemeProvider");
  });
});
