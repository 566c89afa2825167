// The Home screen as drawn from its controller's state: the header, the servers, manual add,
// the sign-in banners and the three layers above it (discovering, scan options, scan results).
// Every name, address and scan detail is data and goes in as text.
import type { AuthStatus, ScanHostResult, ServerEntry } from "../base/bridge";
import { AnimatedLogo } from "../kit/AnimatedLogo";
import { HeaderButton, ScreenHeader, SettingsButton, ThemeToggle } from "../kit/chrome";
import { ArrowRightIcon, BoltIcon, CheckIcon, LoginIcon, LogoutIcon, RefreshIcon, ServerIcon } from "../kit/icons";
import type { ResolvedTheme } from "../kit/theme";
import { ErrorBox } from "./StandIn";

export interface HomeViewProps {
  discovering: boolean;
  servers: ServerEntry[];
  selectedIdx: number | null;
  error: string | null;
  manualAddr: string;
  loginStatus: AuthStatus;
  selected: ServerEntry | null;
  resolvedTheme: ResolvedTheme;
  advancedOpen: boolean;
  scanRunning: boolean;
  scanResults: ScanHostResult[];
  scanError: string | null;
  scanOverlayOpen: boolean;
  advancedPort: string;
  advancedHosts: string;
  onDiscoverServers: () => void;
  onAdvancedScan: () => void;
  onConfirmAdvanced: () => void;
  onCancelAdvanced: () => void;
  onCloseScanResults: () => void;
  onAddManualServer: () => void;
  onCancelDiscovery: () => void;
  onLoginWithPlex: () => void;
  onLogoutPlex: () => void;
  onProceed: () => void;
  onSetSelectedIdx: (index: number) => void;
  onSetManualAddr: (text: string) => void;
  onSetAdvancedPort: (text: string) => void;
  onSetAdvancedHosts: (text: string) => void;
  onToggleTheme: () => void;
  onClearServers: () => void;
}

function Spinner({ className = "h-4 w-4" }: { className?: string }) {
  return (
    <span
      aria-hidden="true"
      className={`inline-block animate-spin rounded-full border-2 border-cyan-500 border-t-transparent ${className}`}
    />
  );
}

const field =
  "w-full rounded-md border border-neutral-700 bg-neutral-800 px-3 py-2 text-sm text-neutral-100 placeholder:text-neutral-500 focus:outline-none focus:ring-2 focus:ring-cyan-500/50";
const primaryButton =
  "inline-flex items-center gap-2 rounded-md bg-cyan-500 px-4 py-2 text-sm font-medium text-neutral-900 hover:bg-cyan-400 disabled:cursor-not-allowed disabled:opacity-50";
const plainButton =
  "inline-flex items-center gap-2 rounded-md border border-neutral-700 bg-neutral-800 px-4 py-2 text-sm text-neutral-100 hover:border-cyan-500 disabled:cursor-not-allowed disabled:opacity-50";

function Layer({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-black/60 p-6">
      <div role="dialog" aria-modal="true" aria-label={label} className="w-full max-w-xl rounded-lg border border-neutral-700 bg-neutral-900 p-5 shadow-xl">
        {children}
      </div>
    </div>
  );
}

export function HomeView(props: HomeViewProps) {
  const { discovering, servers, selectedIdx, loginStatus } = props;
  return (
    <div className="min-h-full">
      {discovering && <div data-testid="discovery-bar" className="fixed inset-x-0 top-0 z-50 h-0.5 animate-pulse bg-cyan-500" />}
      <ScreenHeader
        title={
          <>
            <BoltIcon className="h-5 w-5 text-cyan-500" />
            Kestrova
          </>
        }
      >
        <HeaderButton onClick={props.onDiscoverServers} disabled={discovering}>
          {discovering ? (
            <>
              <Spinner />
              Discovering…
            </>
          ) : (
            <>
              <RefreshIcon className="h-4 w-4" />
              Discover
            </>
          )}
        </HeaderButton>
        <HeaderButton onClick={props.onAdvancedScan} disabled={discovering || props.scanRunning}>
          <BoltIcon className="h-4 w-4" />
          Advanced Scan
        </HeaderButton>
        {loginStatus === "authorized" ? (
          <HeaderButton onClick={props.onLogoutPlex}>
            <LogoutIcon className="h-4 w-4" />
            Logout
          </HeaderButton>
        ) : (
          <HeaderButton onClick={props.onLoginWithPlex} primary>
            <LoginIcon className="h-4 w-4" />
            Login
          </HeaderButton>
        )}
        <SettingsButton />
        <ThemeToggle resolvedTheme={props.resolvedTheme} onToggle={props.onToggleTheme} />
      </ScreenHeader>

      <main className="mx-auto flex max-w-5xl flex-col gap-4 px-6 py-8">
        <section className="flex flex-col items-center gap-2 py-4 text-center">
          <AnimatedLogo className="h-24 w-auto" />
          <h1 className="text-3xl font-semibold text-neutral-100">Welcome</h1>
          <p className="text-neutral-400">Connect to your Plex server to begin.</p>
        </section>

        {props.error && <ErrorBox text={props.error} />}
        {loginStatus === "pending" && (
          <div role="status" className="rounded-md border border-cyan-800 bg-cyan-900/20 px-4 py-3 text-sm text-cyan-200">
            Plex login opened in your browser. Finish sign-in to continue…
          </div>
        )}
        {loginStatus === "expired" && (
          <div role="status" className="rounded-md border border-yellow-700 bg-yellow-900/20 px-4 py-3 text-sm text-yellow-300">
            Login session expired. Try again.
          </div>
        )}

        <section aria-label="Discovered Servers" className="flex flex-col gap-4 rounded-lg border border-neutral-700 bg-neutral-900 p-5">
          <div className="flex items-center justify-between">
            <h2 className="flex items-center gap-2 text-lg font-semibold text-neutral-100">
              <ServerIcon className="h-5 w-5 text-cyan-500" />
              Discovered Servers
            </h2>
            <button type="button" onClick={props.onClearServers} className="text-sm text-neutral-400 hover:text-neutral-100">
              Clear list
            </button>
          </div>

          {servers.length === 0 ? (
            <div className="text-sm text-neutral-400">
              <p>{discovering ? "Scanning your network for Plex servers…" : "No servers found via discovery."}</p>
              {!discovering && (
                <p className="mt-1">
                  Try{" "}
                  <button type="button" onClick={props.onAdvancedScan} className="text-cyan-500 underline hover:text-cyan-400">
                    Advanced Scan
                  </button>{" "}
                  to probe your local subnet, or add a server manually.
                </p>
              )}
            </div>
          ) : (
            <div className="grid grid-cols-1 gap-3 lg:grid-cols-2">
              {servers.map((server, index) => {
                const chosen = index === selectedIdx;
                return (
                  <label
                    key={`${index}:${server.address}`}
                    data-testid="server-row"
                    className={`flex cursor-pointer items-center gap-3 rounded-md border border-neutral-700 bg-neutral-800 px-4 py-3 ${
                      chosen ? "ring-2 ring-cyan-500" : ""
                    }`}
                  >
                    <input
                      type="radio"
                      name="server"
                      checked={chosen}
                      onChange={() => props.onSetSelectedIdx(index)}
                      className="accent-cyan-500"
                    />
                    <span className="flex min-w-0 flex-1 flex-col">
                      <span className="flex items-center gap-1.5 text-neutral-100">
                        <span className="truncate">{server.name}</span>
                        {loginStatus === "authorized" && (
                          <span title="Plex account connected" aria-label="Plex account connected" role="img" className="text-green-500">
                            <CheckIcon className="h-4 w-4" />
                          </span>
                        )}
                      </span>
                      <span className="truncate text-xs text-neutral-500">{server.address}</span>
                    </span>
                    {server.owned === true && (
                      <span className="rounded-full border border-cyan-800 px-2 py-0.5 text-xs text-cyan-500">Owner</span>
                    )}
                  </label>
                );
              })}
            </div>
          )}

          <form
            className="flex flex-col gap-2 rounded-md border border-neutral-700 bg-neutral-800/40 p-4"
            onSubmit={(e) => {
              e.preventDefault();
              props.onAddManualServer();
            }}
          >
            <label htmlFor="manual-server" className="text-sm font-medium text-neutral-200">
              Add server manually
            </label>
            <div className="flex gap-2">
              <input
                id="manual-server"
                value={props.manualAddr}
                onChange={(e) => props.onSetManualAddr(e.target.value)}
                placeholder="192.168.1.132 or http://192.168.1.132:32400"
                className={field}
              />
              <button type="submit" disabled={discovering} className={plainButton}>
                Add
              </button>
            </div>
            <p className="text-xs text-neutral-500">Uses the backend to validate reachability on port 32400.</p>
          </form>

          <div className="flex justify-end">
            <button type="button" onClick={props.onProceed} disabled={!props.selected} className={primaryButton}>
              Continue
              <ArrowRightIcon className="h-4 w-4" />
            </button>
          </div>
        </section>

        <p className="text-xs text-neutral-500">
          For development: a mock media server started on this machine answers at http://localhost:32400; Discover finds it,
          and it is never restored from a saved list.
        </p>
      </main>

      {discovering && (
        <div className="fixed inset-0 z-40 flex flex-col items-center justify-center gap-4 bg-black/60 text-white" data-testid="discovering-layer">
          <Spinner className="h-8 w-8" />
          <p>Discovering Plex servers on your network…</p>
          <button type="button" onClick={props.onCancelDiscovery} className={plainButton}>
            Cancel
          </button>
        </div>
      )}

      {props.advancedOpen && (
        <Layer label="Advanced Scan">
          <form
            className="flex flex-col gap-4"
            onSubmit={(e) => {
              e.preventDefault();
              props.onConfirmAdvanced();
            }}
          >
            <h2 className="text-lg font-semibold text-neutral-100">Advanced Scan</h2>
            <p className="text-sm text-neutral-400">
              Probes your local subnet for Plex on port 32400 (or a custom port). You can narrow the scan to specific hosts (comma or
              space separated).
            </p>
            <label className="flex flex-col gap-1 text-sm text-neutral-200">
              Target port (default 32400)
              <input value={props.advancedPort} onChange={(e) => props.onSetAdvancedPort(e.target.value)} placeholder="32400" className={field} />
            </label>
            <div className="flex flex-col gap-1">
              <label className="flex flex-col gap-1 text-sm text-neutral-200">
                Hosts to scan (optional)
                <input
                  value={props.advancedHosts}
                  onChange={(e) => props.onSetAdvancedHosts(e.target.value)}
                  placeholder="e.g., 192.168.1.132 192.168.1.10"
                  className={field}
                />
              </label>
              <p className="text-xs text-neutral-500">Leave blank to scan the local /24; provide hosts to limit scanning.</p>
            </div>
            <div className="flex justify-end gap-2">
              <button type="button" onClick={props.onCancelAdvanced} className={plainButton}>
                Cancel
              </button>
              <button type="submit" className={primaryButton}>
                OK
              </button>
            </div>
          </form>
        </Layer>
      )}

      {props.scanOverlayOpen && (
        <Layer label="Advanced scan">
          <div className="flex flex-col gap-4">
            <div className="flex items-center justify-between">
              <h2 className="text-lg font-semibold text-neutral-100">Advanced scan</h2>
              <button type="button" onClick={props.onCloseScanResults} className={plainButton}>
                Close
              </button>
            </div>
            {props.scanRunning ? (
              <div className="flex items-center gap-3 py-6 text-neutral-200">
                <Spinner className="h-5 w-5" />
                Scanning local subnet for Plex…
              </div>
            ) : (
              <>
                {props.scanError && <ErrorBox text={props.scanError} />}
                <div className="max-h-80 overflow-auto rounded-md border border-neutral-700">
                  <table className="w-full text-left text-sm">
                    <thead className="sticky top-0 bg-neutral-800 text-neutral-400">
                      <tr>
                        <th className="px-3 py-2 font-medium">IP</th>
                        <th className="px-3 py-2 font-medium">Status</th>
                        <th className="px-3 py-2 font-medium">Details</th>
                      </tr>
                    </thead>
                    <tbody>
                      {props.scanResults.length === 0 ? (
                        <tr>
                          <td colSpan={3} className="px-3 py-3 text-center text-neutral-500">
                            No results.
                          </td>
                        </tr>
                      ) : (
                        props.scanResults.map((result, index) => (
                          <tr key={`${index}:${result.ip}`} className="border-t border-neutral-800">
                            <td className="px-3 py-2 font-mono text-neutral-100">{result.ip}</td>
                            <td className="px-3 py-2">
                              {result.is_plex ? (
                                <span className="text-green-500">Plex found</span>
                              ) : result.reachable ? (
                                <span className="text-yellow-500">Reached, not Plex</span>
                              ) : (
                                <span className="text-red-500">No response</span>
                              )}
                            </td>
                            <td className="px-3 py-2 text-neutral-300">{result.name || result.details || ""}</td>
                          </tr>
                        ))
                      )}
                    </tbody>
                  </table>
                </div>
              </>
            )}
          </div>
        </Layer>
      )}
    </div>
  );
}
