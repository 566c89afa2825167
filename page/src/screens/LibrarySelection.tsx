// The server's libraries, each marked mapped or not, the way into the path-mapping dialog, and on
// to the shows or the preview. A library opens only once one of its folders is mapped.
import { useCallback, useEffect, useState } from "react";
import { invoke, type LibrarySection, type StoredPathMapping } from "../base/bridge";
import { BackButton, badgeTones, errorText, HomeButton, ScreenHeader, SettingsButton, ThemeButton, useWindowTitle } from "../kit/chrome";
import { ArrowRightIcon, BadgeCheckIcon, InfoIcon, ServerIcon, WarningIcon } from "../kit/icons";
import type { ServerChoice } from "./HomeScreen";
import { PathMappingModal, storedPathMappings } from "./PathMappingModal";
import { currentPlexToken } from "../base/plexToken";
import { serverIdOf } from "./showMappingCache";

/** The screen's form of one library of the answer: texts, and roots only when they are a list. */
export function libraryEntryOf(section: unknown): LibrarySection {
  const item = (section ?? {}) as Record<string, unknown>;
  return {
    key: String(item.key ?? ""),
    type: String(item.type ?? ""),
    title: String(item.title ?? ""),
    roots: Array.isArray(item.roots) ? item.roots.map(String) : [],
  };
}

/** Mapped: one of its roots is, as exact text, the `plex_root` of a stored mapping of this server. */
export function mappedFlags(
  libraries: readonly LibrarySection[],
  stored: readonly StoredPathMapping[],
  serverId: string,
): Record<string, boolean> {
  const mappedRoots = new Set(stored.filter((entry) => entry.server_id === serverId).map((entry) => entry.plex_root));
  return Object.fromEntries(libraries.map((library) => [library.key, library.roots.some((root) => mappedRoots.has(root))]));
}

async function computeMappedFlags(libraries: readonly LibrarySection[], serverId: string): Promise<Record<string, boolean>> {
  try {
    return mappedFlags(libraries, storedPathMappings(await invoke("get_settings")), serverId);
  } catch {
    return {};
  }
}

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
  const serverId = serverIdOf(server);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const [libraries, setLibraries] = useState<LibrarySection[]>([]);
  const [mapped, setMapped] = useState<Record<string, boolean>>({});
  const [mapping, setMapping] = useState(false);

  useEffect(() => {
    // A later load is not cancelled by an earlier one: whichever ends last sets the list.
    const load = async () => {
      setLoading(true);
      setError("");
      try {
        const answer = await invoke("list_libraries", { server: server.address, token: currentPlexToken() });
        const entries = (Array.isArray(answer) ? answer : []).map(libraryEntryOf);
        const flags = await computeMappedFlags(entries, serverId);
        setMapped(flags);
        setLibraries(entries);
      } catch (failure) {
        setError(errorText(failure));
      } finally {
        setLoading(false);
      }
    };
    void load();
  }, [server.address, serverId]);

  const recomputeFlags = useCallback(async () => {
    setMapped(await computeMappedFlags(libraries, serverId));
  }, [libraries, serverId]);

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
        <span className="group relative inline-flex" tabIndex={0} aria-label="Server">
          <InfoIcon className="h-5 w-5 text-neutral-400" />
          <span
            role="tooltip"
            className="pointer-events-none absolute right-0 top-7 z-20 hidden w-max max-w-md items-center gap-2 rounded-md border border-neutral-700 bg-neutral-800 px-3 py-2 text-sm text-neutral-100 shadow-lg group-hover:flex group-focus:flex"
          >
            <ServerIcon className="h-4 w-4 shrink-0 text-cyan-500" />
            {`Server: ${server.name} (${server.address})`}
          </span>
        </span>
        <HomeButton />
        <SettingsButton />
        <ThemeButton />
      </ScreenHeader>
      <main className="mx-auto flex max-w-5xl flex-col gap-4 px-6 py-8">
        <h1 className="text-center text-2xl font-semibold text-neutral-100">Select Library</h1>
        {loading && <p className="text-center text-sm text-neutral-400">Loading libraries…</p>}
        {error !== "" && (
          <p role="alert" className="text-center text-sm text-red-400">
            Error: {error}
          </p>
        )}
        <section aria-label="Libraries" className="flex flex-col gap-4 rounded-lg border border-neutral-700 bg-neutral-900 p-5">
          <div className="flex items-center justify-between">
            <h2 className="flex items-center gap-2 font-semibold text-neutral-100">
              <ServerIcon className="h-5 w-5 text-cyan-500" />
              Libraries
            </h2>
            <button
              type="button"
              onClick={() => setMapping(true)}
              className="rounded-md border border-neutral-700 bg-neutral-800 px-3 py-1.5 text-sm text-neutral-100 hover:border-cyan-500"
            >
              Map Paths
            </button>
          </div>
          {libraries.length === 0 && !loading && error === "" && <p className="text-sm text-neutral-400">No libraries found.</p>}
          <div className="grid grid-cols-1 gap-3 lg:grid-cols-2">
            {libraries.map((library, index) => {
              const isMapped = mapped[library.key] === true;
              return (
                <div
                  key={`${library.key}\u0000${index}`}
                  data-testid="library-card"
                  className="flex items-center justify-between gap-3 rounded-lg border border-neutral-700 bg-neutral-800/40 px-4 py-3"
                >
                  <div className="min-w-0">
                    <div className="flex flex-wrap items-center gap-2">
                      <span className="font-medium text-neutral-100">{library.title}</span>
                      {isMapped ? (
                        <span className={`inline-flex items-center gap-1 ${badgeTones.green}`}>
                          <BadgeCheckIcon className="h-3.5 w-3.5" />
                          Mapped
                        </span>
                      ) : (
                        <span className={`inline-flex items-center gap-1 ${badgeTones.red}`}>
                          <WarningIcon className="h-3.5 w-3.5" />
                          Needs Mapping
                        </span>
                      )}
                    </div>
                    <div className="text-xs text-neutral-400">
                      {`${library.type} — Section ${library.key} — ${library.roots.length} root(s)`}
                    </div>
                  </div>
                  <button
                    type="button"
                    disabled={!isMapped}
                    onClick={() => onSelectLibrary(library)}
                    className="inline-flex shrink-0 items-center gap-2 rounded-md bg-cyan-500 px-3 py-1.5 text-sm font-medium text-neutral-900 hover:bg-cyan-400 disabled:cursor-not-allowed disabled:opacity-40"
                  >
                    Open
                    <ArrowRightIcon className="h-4 w-4" />
                  </button>
                </div>
              );
            })}
          </div>
        </section>
      </main>
      {mapping && (
        <PathMappingModal
          serverId={serverId}
          libraries={libraries}
          onClose={() => setMapping(false)}
          onSaved={() => void recomputeFlags()}
        />
      )}
    </div>
  );
}
