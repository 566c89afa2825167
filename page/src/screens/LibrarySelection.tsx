import { useEffect, useState } from "react";
import { invoke, type LibrarySection } from "../bridge";
import { BackButton, errorText, HomeButton, ScreenHeader, SettingsButton, ThemeButton, useWindowTitle } from "../shell/chrome";
import { ArrowRightIcon, ServerIcon } from "../shell/icons";
import type { ServerChoice } from "./HomeScreen";
import { ErrorBox, StandIn } from "./StandIn";

export function LibrarySelection({
  server,
  onBack,
  onSelectLibrary,
}: {
  server: ServerChoice;
  onBack: () => void;
  onSelectLibrary: (library: LibrarySection) => void;
}) {
  useWindowTitle("Libraries");
  const [libraries, setLibraries] = useState<LibrarySection[] | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    invoke("list_libraries", { server: server.address }).then(
      (answer) => live && setLibraries(answer),
      (failure: unknown) => live && setError(errorText(failure)),
    );
    return () => {
      live = false;
    };
  }, [server.address]);

  return (
    <div className="min-h-full">
      <ScreenHeader
        title={
          <>
            <ServerIcon className="h-5 w-5 text-cyan-500" />
            Libraries
          </>
        }
      >
        <BackButton onBack={onBack} />
        <HomeButton />
        <SettingsButton />
        <ThemeButton />
      </ScreenHeader>
      <StandIn>
        <p className="text-neutral-400">
          {server.name} · <span className="font-mono text-sm">{server.address}</span>
        </p>
        {error && <ErrorBox text={error} />}
        {libraries?.map((library) => (
          <div key={library.key} className="flex items-center justify-between rounded-lg border border-neutral-700 bg-neutral-900 px-4 py-3">
            <span className="text-neutral-100">
              {library.title} <span className="text-sm text-neutral-500">({library.type})</span>
            </span>
            <button
              type="button"
              onClick={() => onSelectLibrary(library)}
              className="inline-flex items-center gap-2 rounded-md bg-cyan-500 px-3 py-1.5 text-sm text-neutral-900 hover:bg-cyan-400"
            >
              Open
              <ArrowRightIcon className="h-4 w-4" />
            </button>
          </div>
        ))}
      </StandIn>
    </div>
  );
}
