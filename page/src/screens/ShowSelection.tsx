import { useEffect, useState } from "react";
import { invoke, type LibrarySection, type PlexMetadataItem } from "../bridge";
import { BackButton, errorText, HomeButton, ScreenHeader, SettingsButton, ThemeButton, useWindowTitle } from "../shell/chrome";
import type { ServerChoice } from "./HomeScreen";
import { ErrorBox, StandIn } from "./StandIn";

export function ShowSelection({
  server,
  library,
  onBack,
  onSelectShow,
}: {
  server: ServerChoice;
  library: LibrarySection;
  onBack: () => void;
  onSelectShow: (show: PlexMetadataItem) => void;
}) {
  useWindowTitle("Shows");
  const [shows, setShows] = useState<PlexMetadataItem[]>([]);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    invoke("fetch_tv_shows", { server: server.address, libraryKey: library.key }).then(
      (answer) => live && setShows("MediaContainer" in answer ? (answer.MediaContainer.Directory ?? []) : []),
      (failure: unknown) => live && setError(errorText(failure)),
    );
    return () => {
      live = false;
    };
  }, [server.address, library.key]);

  return (
    <div className="min-h-full">
      <ScreenHeader title={`Shows · ${library.title}`}>
        <BackButton onBack={onBack} />
        <HomeButton />
        <SettingsButton />
        <ThemeButton />
      </ScreenHeader>
      <StandIn>
        {error && <ErrorBox text={error} />}
        {shows.map((show) => (
          <button
            key={show.ratingKey}
            type="button"
            onClick={() => onSelectShow(show)}
            className="rounded-lg border border-neutral-700 bg-neutral-900 px-4 py-3 text-left text-neutral-100 hover:border-cyan-500"
          >
            {show.title}
          </button>
        ))}
      </StandIn>
    </div>
  );
}
