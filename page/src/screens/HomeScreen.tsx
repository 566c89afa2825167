// The Home screen's controller: finds servers (automatic discovery, Discover, the subnet scan,
// manual add), keeps the list and the choice in session storage and the settings file, signs in
// to the Plex account, and hands the chosen server on once a token is at hand.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, listen, type AuthStatus, type ScanHostResult, type ServerEntry, type UnlistenFn } from "../base/bridge";
import { isPlainObject } from "../base/settingsMerge";
import { useSettings } from "../base/settingsStore";
import { errorText, useWindowTitle } from "../kit/chrome";
import { useTheme } from "../kit/theme";
import { HomeView } from "./HomeView";
import {
  addressKey,
  mergeServers,
  newScanRunId,
  positionOfAddress,
  positionOfTypedHost,
  scanArguments,
  serversFromScan,
  storedServers,
  withScanResult,
} from "./homeServers";
import { currentPlexToken, LEGACY_TOKEN_KEY, setCurrentPlexToken } from "../base/plexToken";

/** The server the page works with, as Home hands it over. */
export type ServerChoice = ServerEntry;

export const SESSION_SERVERS_KEY = "discoveredServers";
export const SESSION_SELECTED_KEY = "selectedServerAddress";

export const TEXT = {
  noServers: "No Plex servers found. Ensure the server is running and reachable, then try Discover or Add Manual.",
  emptyManual: "Please enter an IP or URL, e.g., 192.168.1.132 or http://192.168.1.132:32400",
  unreachable: "Could not reach the provided server. Check address and try again.",
  scanFoundNothing:
    "Advanced scan did not find any Plex servers. You can try manual add or ensure Plex is reachable on the specified port.",
};

const AUTO_DISCOVERY_DELAY_MS = 350;
const DISCOVERY_MIN_BUSY_MS = 400;
const MANUAL_ADD_MIN_BUSY_MS = 300;
const FIRST_CHECK_MS = 500;
const NEXT_CHECK_MS = 1200;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Runs a step whose failure changes nothing; a command that throws at once counts alike. */
async function ignoringFailure(step: () => unknown): Promise<void> {
  try {
    await step();
  } catch {
    // Storage and bookkeeping failures leave the screen as it is.
  }
}

/** Waits out the rest of `minimum` since `started`, so a busy layer never flickers. */
async function lastAtLeast(started: number, minimum: number): Promise<void> {
  const passed = Date.now() - started;
  if (passed < minimum) await sleep(minimum - passed);
}

/** A state value with a ref that handlers read, so a late answer sees the value of now. */
function useCurrent<T>(initial: T): [T, (next: T) => void, { readonly current: T }] {
  const [value, setValue] = useState(initial);
  const ref = useRef(initial);
  const set = useCallback((next: T) => {
    ref.current = next;
    setValue(next);
  }, []);
  return [value, set, ref];
}

interface SignInAttempt {
  stopped: boolean;
  running: boolean;
  outcome: Promise<string | null>;
}

function storeList(list: ServerEntry[]): void {
  void ignoringFailure(() => sessionStorage.setItem(SESSION_SERVERS_KEY, JSON.stringify(list)));
  void ignoringFailure(() => invoke("save_settings", { settings: { discovery: { servers: list } } }));
}

export function HomeScreen({ onSelectServer }: { onSelectServer: (server: ServerChoice) => void }) {
  useWindowTitle("Home");
  const { settings, nativeState } = useSettings();
  const { resolvedTheme, toggleTheme } = useTheme();
  const persistence = useRef(settings.general.authPersistence);
  persistence.current = settings.general.authPersistence;

  const [discovering, setDiscovering] = useState(false);
  const [servers, setServers, serversRef] = useCurrent<ServerEntry[]>([]);
  const [selectedIdx, setSelectedIdx, selectedRef] = useCurrent<number | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [manualAddr, setManualAddr] = useState("");
  const [loginStatus, setLoginStatus] = useState<AuthStatus>("idle");
  const [advancedOpen, setAdvancedOpen] = useState(false);
  const [scanRunning, setScanRunning] = useState(false);
  const [scanResults, setScanResults] = useState<ScanHostResult[]>([]);
  const [scanError, setScanError] = useState<string | null>(null);
  const [scanOverlayOpen, setScanOverlayOpen] = useState(false);
  const [advancedPort, setAdvancedPort] = useState("32400");
  const [advancedHosts, setAdvancedHosts] = useState("");

  const discoveryRun = useRef(0);
  const scanSubscription = useRef<UnlistenFn | null>(null);
  const currentScan = useRef<string | null>(null);
  const signIn = useRef<SignInAttempt | null>(null);
  const restored = useRef(false);
  const storesToRestore = useRef(false);
  const shown = useRef(false);

  const selectedNow = (): ServerEntry | null => {
    const index = selectedRef.current;
    const list = serversRef.current;
    return index !== null && index >= 0 && index < list.length ? list[index] : null;
  };

  /**
   * A discovery or scan result replaces the list. The chosen server stays chosen by its address
   * wherever it now stands (none when it is gone), so a reordered list never changes what
   * Continue hands over; with no choice before, the first entry is chosen.
   */
  const replaceList = (list: ServerEntry[], hadChoice: boolean) => {
    const chosen = selectedNow();
    setServers(list);
    storeList(list);
    if (chosen) {
      const at = list.findIndex((entry) => addressKey(entry) === addressKey(chosen));
      setSelectedIdx(at === -1 ? null : at);
    } else if (!hadChoice && list.length > 0) {
      setSelectedIdx(0);
    }
  };

  // ---- Discovery -------------------------------------------------------------------------------

  const discover = async () => {
    const run = ++discoveryRun.current;
    const current = () => run === discoveryRun.current;
    setError(null);
    setDiscovering(true);
    const started = Date.now();
    const hadServers = serversRef.current.length > 0;
    const hadChoice = selectedRef.current !== null;
    try {
      let answer: unknown = [];
      try {
        answer = await invoke("plex_discover");
      } catch (failure) {
        if (current()) setError(`Discovery failed: ${errorText(failure)}`);
      }
      // A cancelled or superseded run leaves the screen alone: no list, no message.
      if (!current()) return;
      const found = mergeServers(Array.isArray(answer) ? answer : []);
      if (found.length === 0) {
        if (!hadServers) setError(TEXT.noServers);
        return;
      }
      replaceList(found, hadChoice);
    } catch (failure) {
      if (current()) setError(errorText(failure));
    } finally {
      await lastAtLeast(started, DISCOVERY_MIN_BUSY_MS);
      if (current()) setDiscovering(false);
    }
  };

  const onCancelDiscovery = () => {
    discoveryRun.current++;
    setDiscovering(false);
  };

  const onAddManualServer = async () => {
    const typed = manualAddr.trim();
    if (!typed) {
      setError(TEXT.emptyManual);
      return;
    }
    setError(null);
    setDiscovering(true);
    const started = Date.now();
    const before = serversRef.current;
    try {
      const answer = await invoke("plex_discover", { hints: [typed] });
      if (!Array.isArray(answer) || answer.length === 0) {
        setError(TEXT.unreachable);
        return;
      }
      const merged = mergeServers(before, answer);
      setServers(merged);
      storeList(merged);
      setSelectedIdx(positionOfTypedHost(merged, typed));
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      await lastAtLeast(started, MANUAL_ADD_MIN_BUSY_MS);
      setDiscovering(false);
    }
  };

  // ---- Subnet scan -----------------------------------------------------------------------------

  const releaseScanSubscription = () => {
    const release = scanSubscription.current;
    scanSubscription.current = null;
    release?.();
  };

  const onCloseScanResults = () => {
    setScanOverlayOpen(false);
    setScanResults([]);
    setScanError(null);
    setScanRunning(false);
  };

  const onConfirmAdvanced = async () => {
    setAdvancedOpen(false);
    setScanOverlayOpen(true);
    setScanError(null);
    setScanResults([]);
    setScanRunning(true);
    const runId = newScanRunId();
    currentScan.current = runId;
    // Only the newest scan speaks in the results dialog; an older one that ends late still
    // brings its servers into the list.
    const own = () => currentScan.current === runId;
    const args = scanArguments(advancedPort, advancedHosts, runId);
    const before = serversRef.current;
    const hadChoice = selectedRef.current !== null;

    releaseScanSubscription();
    let release: UnlistenFn | null = null;
    try {
      release = await listen("scan_progress", (event) => {
        const payload = event.payload;
        if (!payload || !isPlainObject(payload)) return;
        if (typeof payload.run_id === "string" && payload.run_id !== "" && payload.run_id !== runId) return;
        if (!isPlainObject(payload.result)) return;
        if (own()) setScanResults((results) => withScanResult(results, payload.result));
      });
      if (own() && shown.current) scanSubscription.current = release;
      else release();
    } catch {
      // Without the subscription the table still fills from the answer.
    }

    try {
      const answer = await invoke("plex_scan_subnet", args);
      const results = Array.isArray(answer) ? answer : [];
      if (own()) setScanResults(results);
      const found = serversFromScan(results);
      if (found.length === 0) {
        if (own()) setScanError(TEXT.scanFoundNothing);
      } else {
        replaceList(mergeServers(before, found), hadChoice);
      }
    } catch (failure) {
      if (own()) setScanError(errorText(failure));
    } finally {
      if (own()) setScanRunning(false);
      if (release && scanSubscription.current === release) scanSubscription.current = null;
      release?.();
    }
  };

  const onCancelAdvanced = () => {
    setAdvancedOpen(false);
    onCloseScanResults();
  };

  // ---- Sign-in ---------------------------------------------------------------------------------

  const signedIn = (token: unknown) => {
    if (typeof token === "string" && token !== "") {
      setCurrentPlexToken(token);
      setLoginStatus("authorized");
    }
  };

  const poll = async (attempt: SignInAttempt, choice: string): Promise<string | null> => {
    let wait = FIRST_CHECK_MS;
    for (;;) {
      await sleep(wait);
      if (attempt.stopped) return null;
      let answer;
      try {
        answer = await invoke("plex_login_status");
      } catch (failure) {
        if (attempt.stopped) return null;
        setLoginStatus("error");
        setError(errorText(failure));
        return null;
      }
      if (attempt.stopped) return null;
      const status = answer && answer.status != null ? String(answer.status) : "idle";
      if (status === "authorized") {
        const token = typeof answer.token === "string" && answer.token !== "" ? answer.token : null;
        setLoginStatus("authorized");
        setCurrentPlexToken(token);
        if (token && choice === "file") {
          void ignoringFailure(() => invoke("save_settings", { settings: { auth: { plexToken: token } } }));
        } else if (token && choice === "secure") {
          void ignoringFailure(() => invoke("secure_save_token", { token }));
        }
        return token;
      }
      if (status === "expired") {
        setLoginStatus("expired");
        return null;
      }
      setLoginStatus("pending");
      wait = NEXT_CHECK_MS;
    }
  };

  /** The token, signing in first when there is none; Login and Continue share one sign-in. */
  const ensurePlexSignIn = (): Promise<string | null> => {
    const token = currentPlexToken();
    if (token) {
      setLoginStatus("authorized");
      return Promise.resolve(token);
    }
    const running = signIn.current;
    if (running && running.running && !running.stopped) return running.outcome;

    setError(null);
    setLoginStatus("pending");
    const choice = persistence.current || "secure";
    const attempt: SignInAttempt = { stopped: false, running: true, outcome: Promise.resolve(null) };
    attempt.outcome = (async () => {
      try {
        await invoke("plex_login");
      } catch (failure) {
        if (!attempt.stopped) {
          setLoginStatus("error");
          setError(errorText(failure));
        }
        return null;
      }
      return poll(attempt, choice);
    })().finally(() => {
      attempt.running = false;
    });
    signIn.current = attempt;
    return attempt.outcome;
  };

  const onLogoutPlex = async () => {
    if (signIn.current) signIn.current.stopped = true;
    await ignoringFailure(() => localStorage.removeItem(LEGACY_TOKEN_KEY));
    await ignoringFailure(() => invoke("save_settings", { settings: { auth: { plexToken: null } } }));
    await ignoringFailure(() => invoke("secure_clear_token"));
    setCurrentPlexToken(null);
    setLoginStatus("idle");
    await ignoringFailure(() => invoke("plex_logout"));
  };

  const restoreSignIn = () => {
    if (currentPlexToken()) {
      setLoginStatus("authorized");
      return;
    }
    let legacy: string | null = null;
    try {
      legacy = localStorage.getItem(LEGACY_TOKEN_KEY);
    } catch {
      legacy = null;
    }
    if (legacy) {
      setCurrentPlexToken(legacy);
      void ignoringFailure(() => localStorage.removeItem(LEGACY_TOKEN_KEY));
      setLoginStatus("authorized");
      return;
    }
    // The rest reads the persistence choice, so it waits for the settings file's copy.
    storesToRestore.current = true;
  };

  const restoreFromStores = () => {
    const choice = persistence.current;
    if ((choice || "secure") === "secure") {
      void ignoringFailure(async () => signedIn(await invoke("secure_get_token")));
    }
    void ignoringFailure(async () => {
      const document = await invoke("get_settings");
      const auth = isPlainObject(document) ? document.auth : undefined;
      const stored = isPlainObject(auth) ? auth.plexToken : undefined;
      const mode = choice || "none";
      if (mode === "file") {
        signedIn(stored);
      } else if (mode === "secure") {
        if (typeof stored === "string" && stored !== "") {
          // The token moves out of the settings file into the credential store. It leaves the file
          // only once the store holds it: a store that refuses it (no keyring, a declined prompt)
          // must not cost the sign-in, so the file keeps it for a later start and signs in now.
          let moved = true;
          await invoke("secure_save_token", { token: stored }).catch(() => (moved = false));
          if (!moved) {
            signedIn(stored);
            return;
          }
          await ignoringFailure(() => invoke("save_settings", { settings: { auth: { plexToken: null } } }));
          await ignoringFailure(() => localStorage.removeItem(LEGACY_TOKEN_KEY));
        }
        signedIn(await invoke("secure_get_token"));
      }
    });
  };

  // ---- The list in storage ---------------------------------------------------------------------

  const adoptStoredList = (list: ServerEntry[], chosenAddress: unknown) => {
    if (list.length === 0) return;
    setServers(list);
    setSelectedIdx(positionOfAddress(list, typeof chosenAddress === "string" ? chosenAddress : null));
  };

  const restoreList = () => {
    try {
      const text = sessionStorage.getItem(SESSION_SERVERS_KEY);
      if (text !== null) adoptStoredList(storedServers(JSON.parse(text)), sessionStorage.getItem(SESSION_SELECTED_KEY));
    } catch {
      // An unreadable session copy is passed over.
    }
    void ignoringFailure(async () => {
      const document = await invoke("get_settings");
      const discovery = isPlainObject(document) ? document.discovery : undefined;
      if (!isPlainObject(discovery)) return;
      adoptStoredList(storedServers(discovery.servers), discovery.lastSelectedAddress);
    });
  };

  const onClearServers = () => {
    setServers([]);
    setSelectedIdx(null);
    void ignoringFailure(() => sessionStorage.removeItem(SESSION_SERVERS_KEY));
    void ignoringFailure(() => sessionStorage.removeItem(SESSION_SELECTED_KEY));
    void ignoringFailure(() => invoke("save_settings", { settings: { discovery: { servers: [], lastSelectedAddress: null } } }));
  };

  // The choice is remembered whenever it or the list changes.
  useEffect(() => {
    if (selectedIdx === null || selectedIdx < 0 || selectedIdx >= servers.length) return;
    const address = servers[selectedIdx].address;
    if (!address) return;
    void ignoringFailure(() => sessionStorage.setItem(SESSION_SELECTED_KEY, address));
    void ignoringFailure(() => invoke("save_settings", { settings: { discovery: { lastSelectedAddress: address } } }));
  }, [selectedIdx, servers]);

  // Shown: the sign-in restore, the list restore, then the automatic discovery a moment later.
  // Gone: the pending discovery start, a running discovery's answer, the scan's events and a
  // pending sign-in's checks are all let go.
  useEffect(() => {
    shown.current = true;
    if (!restored.current) {
      restored.current = true;
      restoreSignIn();
      restoreList();
    }
    const automatic = setTimeout(() => void discover(), AUTO_DISCOVERY_DELAY_MS);
    return () => {
      shown.current = false;
      clearTimeout(automatic);
      discoveryRun.current++;
      releaseScanSubscription();
      if (signIn.current) signIn.current.stopped = true;
    };
    // Runs once per showing; the handlers read the refs of the moment.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // The start-up read of the settings file may bring another persistence choice than the local
  // copy (a fresh web profile has none); the token stores are read once it has answered or failed.
  const settingsSettled = nativeState !== "checking";
  useEffect(() => {
    if (!settingsSettled || !storesToRestore.current) return;
    storesToRestore.current = false;
    restoreFromStores();
    // Runs when the settings settle; the restore reads the refs of the moment.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [settingsSettled]);

  const onProceed = async () => {
    const chosen = selectedNow();
    if (!chosen) return;
    const token = await ensurePlexSignIn();
    if (token) onSelectServer(chosen);
  };

  const selected = selectedIdx !== null && selectedIdx >= 0 && selectedIdx < servers.length ? servers[selectedIdx] : null;

  return (
    <HomeView
      discovering={discovering}
      servers={servers}
      selectedIdx={selectedIdx}
      error={error}
      manualAddr={manualAddr}
      loginStatus={loginStatus}
      selected={selected}
      resolvedTheme={resolvedTheme}
      advancedOpen={advancedOpen}
      scanRunning={scanRunning}
      scanResults={scanResults}
      scanError={scanError}
      scanOverlayOpen={scanOverlayOpen}
      advancedPort={advancedPort}
      advancedHosts={advancedHosts}
      onDiscoverServers={() => void discover()}
      onAdvancedScan={() => setAdvancedOpen(true)}
      onConfirmAdvanced={() => void onConfirmAdvanced()}
      onCancelAdvanced={onCancelAdvanced}
      onCloseScanResults={onCloseScanResults}
      onAddManualServer={() => void onAddManualServer()}
      onCancelDiscovery={onCancelDiscovery}
      onLoginWithPlex={() => void ensurePlexSignIn()}
      onLogoutPlex={() => void onLogoutPlex()}
      onProceed={() => void onProceed()}
      onSetSelectedIdx={setSelectedIdx}
      onSetManualAddr={setManualAddr}
      onSetAdvancedPort={setAdvancedPort}
      onSetAdvancedHosts={setAdvancedHosts}
      onToggleTheme={toggleTheme}
      onClearServers={onClearServers}
    />
  );
}
