// The server list of the Home screen as plain data: address keys, merging without repeats,
// reading a stored list back, and the subnet scan's parameters as the user typed them.
import type { ScanHostResult, ServerEntry } from "../base/bridge";

/** Two entries with the same key are the same server. */
export function addressKey(entry: Pick<ServerEntry, "address">): string {
  return typeof entry.address === "string" ? entry.address.toLowerCase() : "";
}

/** The entries in order, each address key once: the first entry with a key stays. */
export function mergeServers(...lists: ServerEntry[][]): ServerEntry[] {
  const seen = new Set<string>();
  const merged: ServerEntry[] = [];
  for (const entry of lists.flat()) {
    const key = addressKey(entry);
    if (seen.has(key)) continue;
    seen.add(key);
    merged.push(entry);
  }
  return merged;
}

/** A development media server on this machine: never brought back from storage. */
export function isMockServer(entry: ServerEntry): boolean {
  return entry.name.toLowerCase().includes("mock plex") || entry.address.replace(/\/+$/, "").toLowerCase() === "http://localhost:32400";
}

/**
 * A list read back from session storage or the settings file: entries that are not a name and an
 * address in text are left out (a hand-edited file cannot break the screen), and so are mock servers.
 */
export function storedServers(value: unknown): ServerEntry[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (entry): entry is ServerEntry =>
      typeof entry === "object" &&
      entry !== null &&
      typeof (entry as ServerEntry).name === "string" &&
      typeof (entry as ServerEntry).address === "string" &&
      !isMockServer(entry as ServerEntry),
  );
}

/** The position of the entry at `address` (letter case ignored), else 0. */
export function positionOfAddress(servers: ServerEntry[], address: string | null | undefined): number {
  if (typeof address !== "string") return 0;
  const wanted = address.toLowerCase();
  const at = servers.findIndex((entry) => addressKey(entry) === wanted);
  return at === -1 ? 0 : at;
}

/** The entry a manual add chooses: the first whose address holds the typed host, else the first. */
export function positionOfTypedHost(servers: ServerEntry[], typed: string): number {
  const host = typed.trim().replace(/^https?:\/\//, "").split(":")[0].toLowerCase();
  const at = servers.findIndex((entry) => addressKey(entry).includes(host));
  return at === -1 ? 0 : at;
}

/** The scan's port: the field's leading digits when they make 1..65535, else 32400. */
export function scanPort(field: string): number {
  const digits = /^\d+/.exec(field.trim() || "32400");
  const port = digits ? Number(digits[0]) : NaN;
  return port >= 1 && port <= 65535 ? port : 32400;
}

/** The typed hosts, split at runs of blanks and commas; undefined when the field is blank. */
export function scanHosts(field: string): string[] | undefined {
  if (!field.trim()) return undefined;
  return field
    .split(/[\s,]+/)
    .map((piece) => piece.trim())
    .filter((piece) => piece.length > 0);
}

/** The arguments of one subnet scan. */
export function scanArguments(portField: string, hostsField: string, runId: string) {
  const hosts = scanHosts(hostsField);
  return {
    timeoutMs: 300,
    maxHosts: hosts ? hosts.length : 256,
    includeHttps: true,
    runId,
    ...(hosts ? { hosts } : {}),
    port: scanPort(portField),
  };
}

/** A scan's own id: its start in milliseconds and a random hexadecimal tail. */
export function newScanRunId(): string {
  return `${Date.now()}-${Math.random().toString(16).slice(2)}`;
}

/** The results with `result` in place of the one with its `ip`, or appended. */
export function withScanResult(results: ScanHostResult[], result: ScanHostResult): ScanHostResult[] {
  const at = results.findIndex((known) => known.ip === result.ip);
  if (at === -1) return [...results, result];
  const next = results.slice();
  next[at] = result;
  return next;
}

/** The servers a scan found: the hosts that were reached and answered as Plex. */
export function serversFromScan(results: ScanHostResult[]): ServerEntry[] {
  return results
    .filter((result) => result.reachable && result.is_plex)
    .map((result) => ({ name: result.name || `Plex (${result.ip})`, address: result.address }));
}
