// The root of the page: holds the four screens and the settings overlay, decides which screen
// shows, and hands the chosen server, library and show from one screen to the next.
import { useEffect, useState } from "react";
import type { LibrarySection } from "../base/bridge";
import { HomeScreen, type ServerChoice } from "../screens/HomeScreen";
import { LibrarySelection } from "../screens/LibrarySelection";
import { Preview } from "../preview/Preview";
import { ShowSelection, type ShowListItem } from "../screens/ShowSelection";
import { SettingsModal } from "../settings/SettingsModal";
import { SettingsProvider, useSettings } from "../base/settingsStore";
import { ThemeProvider } from "../kit/theme";

export type ScreenName = "home" | "libraries" | "shows" | "preview";

/** The screen that shows: a screen whose selection is missing never does, Home stands in its place. */
export function visibleScreen(screen: ScreenName, hasServer: boolean, hasLibrary: boolean): ScreenName {
  if (screen === "libraries") return hasServer ? screen : "home";
  if (screen === "shows" || screen === "preview") return hasServer && hasLibrary ? screen : "home";
  return screen;
}

export function AppRoot() {
  return (
    <SettingsProvider>
      <ThemeProvider>
        <Screens />
      </ThemeProvider>
    </SettingsProvider>
  );
}

function Screens() {
  const { nativeState } = useSettings();
  const [screen, setScreen] = useState<ScreenName>("home");
  const [server, setServer] = useState<ServerChoice | null>(null);
  const [library, setLibrary] = useState<LibrarySection | null>(null);
  const [previewReturn, setPreviewReturn] = useState<"libraries" | "shows">("libraries");
  const [settingsOpen, setSettingsOpen] = useState(false);

  useEffect(() => {
    window.__goto_settings = () => setSettingsOpen(true);
    window.__goto_home = () => setScreen("home");
  }, []);

  const selectLibrary = (chosen: LibrarySection) => {
    setLibrary(chosen);
    if (chosen.type === "show") {
      setScreen("shows");
    } else {
      setPreviewReturn("libraries");
      setScreen("preview");
    }
  };
  const selectShow = (show: ShowListItem) => {
    window.__initialShow = show;
    setPreviewReturn("shows");
    setScreen("preview");
  };

  const visible = visibleScreen(screen, server !== null, library !== null);
  let shown = (
    <HomeScreen
      onSelectServer={(chosen) => {
        setServer(chosen);
        setScreen("libraries");
      }}
    />
  );
  if (visible === "libraries") {
    shown = <LibrarySelection server={server!} onBack={() => setScreen("home")} onSelectLibrary={selectLibrary} />;
  } else if (visible === "shows") {
    shown = (
      <ShowSelection server={server!} library={library!} onBack={() => setScreen("libraries")} onSelectShow={selectShow} />
    );
  } else if (visible === "preview") {
    shown = <Preview server={server!} library={library!} onBack={() => setScreen(previewReturn)} />;
  }

  return (
    <div className="h-full" data-native-status={nativeState}>
      {/* The key gives each screen a fresh mount on every visit. */}
      <div key={visible} className="h-full">
        {shown}
      </div>
      {settingsOpen && <SettingsModal onClose={() => setSettingsOpen(false)} />}
    </div>
  );
}
