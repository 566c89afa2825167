// What every screen shares: the window title, how a failed command reads, and the buttons of the
// header bar (Back, Home, Settings, the theme).
import { useEffect, type ReactNode } from "react";
import { setTitle } from "../base/bridge";
import { ArrowLeftIcon, CogIcon, HomeIcon, MoonIcon, SunIcon } from "./icons";
import { useTheme, type ResolvedTheme } from "./theme";

declare global {
  interface Window {
    __goto_settings?: () => void;
    __goto_home?: () => void;
    __initialShow?: unknown;
  }
}

/** Sets the window's title while the screen is shown; a failure changes nothing. */
export function useWindowTitle(screen: string): void {
  useEffect(() => {
    setTitle(`Kestrova — ${screen}`).catch(() => {});
  }, [screen]);
}

/** A failed command as the user reads it: the error's message when it has one, else its text. */
export function errorText(error: unknown): string {
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

/** The frame and text of a small status badge, readable in both themes. */
export const badgeTones = {
  green: "rounded border border-green-500/60 bg-green-500/15 px-1.5 py-0.5 text-xs font-medium text-green-500",
  red: "rounded border border-red-500/60 bg-red-500/15 px-1.5 py-0.5 text-xs font-medium text-red-500",
  yellow: "rounded border border-amber-500/60 bg-amber-500/15 px-1.5 py-0.5 text-xs font-medium text-amber-500",
} as const;

const headerButton =
  "inline-flex items-center gap-2 rounded-md border border-neutral-700 bg-neutral-800 px-3 py-1.5 text-sm text-neutral-100 transition-colors hover:border-cyan-500 disabled:cursor-not-allowed disabled:opacity-50";
const primaryHeaderButton =
  "inline-flex items-center gap-2 rounded-md border border-cyan-500 bg-cyan-500 px-3 py-1.5 text-sm font-medium text-neutral-900 transition-colors hover:bg-cyan-400 disabled:cursor-not-allowed disabled:opacity-50";

export function HeaderButton({
  onClick,
  children,
  label,
  disabled = false,
  primary = false,
}: {
  onClick: () => void;
  children: ReactNode;
  label?: string;
  disabled?: boolean;
  /** Filled with the accent colour. */
  primary?: boolean;
}) {
  return (
    <button
      type="button"
      className={primary ? primaryHeaderButton : headerButton}
      onClick={onClick}
      aria-label={label}
      disabled={disabled}
    >
      {children}
    </button>
  );
}

/** The theme button as drawn from the theme in force. */
export function ThemeToggle({ resolvedTheme, onToggle }: { resolvedTheme: ResolvedTheme; onToggle: () => void }) {
  return (
    <HeaderButton onClick={onToggle} label={resolvedTheme === "dark" ? "Switch to the light theme" : "Switch to the dark theme"}>
      {resolvedTheme === "dark" ? <SunIcon className="h-4 w-4" /> : <MoonIcon className="h-4 w-4" />}
    </HeaderButton>
  );
}

export function ThemeButton() {
  const { resolvedTheme, toggleTheme } = useTheme();
  return <ThemeToggle resolvedTheme={resolvedTheme} onToggle={toggleTheme} />;
}

export function SettingsButton() {
  return (
    <HeaderButton onClick={() => window.__goto_settings?.()}>
      <CogIcon className="h-4 w-4" />
      Settings
    </HeaderButton>
  );
}

export function HomeButton() {
  return (
    <HeaderButton onClick={() => window.__goto_home?.()}>
      <HomeIcon className="h-4 w-4" />
      Home
    </HeaderButton>
  );
}

export function BackButton({ onBack }: { onBack: () => void }) {
  return (
    <HeaderButton onClick={onBack}>
      <ArrowLeftIcon className="h-4 w-4" />
      Back
    </HeaderButton>
  );
}

/** The bar at the top of a screen: its title on the left, its buttons on the right. */
export function ScreenHeader({ title, children }: { title: ReactNode; children?: ReactNode }) {
  return (
    <header className="sticky top-0 z-10 flex items-center justify-between border-b border-neutral-800 bg-neutral-900/80 px-6 py-3 backdrop-blur">
      <div className="flex items-center gap-2 text-lg font-semibold text-neutral-100">{title}</div>
      <div className="flex items-center gap-2">{children}</div>
    </header>
  );
}
