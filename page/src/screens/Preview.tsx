import { useState } from "react";
import type { LibrarySection, PlexMetadataItem } from "../bridge";
import { BackButton, HomeButton, ScreenHeader, SettingsButton, ThemeButton, useWindowTitle } from "../shell/chrome";
import type { ServerChoice } from "./HomeScreen";
import { StandIn } from "./StandIn";

export function Preview({ server, library, onBack }: { server: ServerChoice; library: LibrarySection; onBack: () => void }) {
  useWindowTitle("Preview");
  // The show chosen on the show selection is handed over once, through the window.
  const [show] = useState(() => {
    const chosen = window.__initialShow as PlexMetadataItem | undefined;
    delete window.__initialShow;
    return chosen;
  });

  return (
    <div className="min-h-full">
      <ScreenHeader title="Preview">
        <BackButton onBack={onBack} />
        <HomeButton />
        <SettingsButton />
        <ThemeButton />
      </ScreenHeader>
      <StandIn>
        <p className="text-neutral-400" data-testid="preview-scope">
          {server.name} · {library.title}
          {show ? ` · ${show.title}` : ""}
        </p>
      </StandIn>
    </div>
  );
}
