import { describe, expect, it } from "vitest";
import {
  isMockServer,
  mergeServers,
  positionOfAddress,
  positionOfTypedHost,
  scanArguments,
  serversFromScan,
  storedServers,
  withScanResult,
} from "./homeServers";

const entry = (name: string, address: string) => ({ name, address, machineIdentifier: null, owned: null });
const host = (ip: string, more: Partial<{ reachable: boolean; is_plex: boolean; name: string | null; details: string | null }> = {}) => ({
  ip,
  address: `http://${ip}:32400`,
  reachable: false,
  is_plex: false,
  name: null,
  details: null,
  ...more,
});

describe("the server list", () => {
  it("counts addresses that differ only in letter case as one server, keeping the first", () => {
    const merged = mergeServers([entry("A", "HTTP://NAS:32400")], [entry("B", "http://nas:32400"), entry("C", "http://den:32400")]);
    expect(merged.map((s) => s.name)).toEqual(["A", "C"]);
  });

  it.each([
    ["My Mock Plex", "http://10.0.0.2:32400", true],
    ["Local", "http://localhost:32400/", true],
    ["Local", "HTTP://LOCALHOST:32400//", true],
    ["Local", "http://localhost:32401", false],
    ["Den", "http://10.0.0.2:32400", false],
  ])("%s at %s is a mock server: %s", (name, address, mock) => {
    expect(isMockServer(entry(name, address))).toBe(mock);
  });

  it("reads back only entries with a name and an address in text, mock servers left out", () => {
    const stored = [entry("Den", "http://10.0.0.2:32400"), { name: { html: 1 }, address: "x" }, null, "text", entry("mock plex", "http://10.0.0.3:32400")];
    expect(storedServers(stored)).toEqual([entry("Den", "http://10.0.0.2:32400")]);
    expect(storedServers({ servers: [] })).toEqual([]);
  });

  it.each([
    ["http://B:32400", 1],
    ["http://c:32400", 0],
    [null, 0],
  ])("the stored choice %s is position %s", (address, position) => {
    expect(positionOfAddress([entry("a", "http://a:32400"), entry("b", "http://b:32400")], address)).toBe(position);
  });

  it.each([
    ["NAS.local", [entry("SSDP", "http://10.0.0.5:32400"), entry("Plex (NAS.local)", "http://NAS.local:32400")], 1],
    ["https://nas.local:8443", [entry("SSDP", "http://10.0.0.5:32400"), entry("Plex", "https://nas.local:8443")], 1],
    ["NAS.local", [entry("SSDP", "http://10.0.0.5:32400"), entry("Other", "http://10.0.0.6:32400")], 0],
  ])("manual add of %s chooses position %#", (typed, list, position) => {
    expect(positionOfTypedHost(list, typed)).toBe(position);
  });
});

describe("the scan's arguments", () => {
  it.each([
    ["abc", 32400],
    ["0", 32400],
    ["70000", 32400],
    ["8080x", 8080],
    ["", 32400],
    [" 443 ", 443],
    ["-1", 32400],
  ])("port field %j scans port %i", (field, port) => {
    expect(scanArguments(field, "", "r").port).toBe(port);
  });

  it.each([
    [" 10.0.0.2, 10.0.0.3  10.0.0.4,", ["10.0.0.2", "10.0.0.3", "10.0.0.4"], 3],
    ["  ", undefined, 256],
    [",, ,", [], 0],
  ])("hosts field %j sends %j with maxHosts %i", (field, hosts, maxHosts) => {
    const args = scanArguments("32400", field, "run-1");
    expect(args).toEqual({ timeoutMs: 300, maxHosts, includeHttps: true, runId: "run-1", ...(hosts ? { hosts } : {}), port: 32400 });
    expect("hosts" in args).toBe(hosts !== undefined);
  });
});

describe("scan results", () => {
  it("a result for a known ip replaces it in place; a new one is appended", () => {
    const results = [host("10.0.0.1"), host("10.0.0.2")];
    const updated = withScanResult(results, host("10.0.0.1", { reachable: true }));
    expect(updated.map((r) => [r.ip, r.reachable])).toEqual([
      ["10.0.0.1", true],
      ["10.0.0.2", false],
    ]);
    expect(withScanResult(results, host("10.0.0.3")).map((r) => r.ip)).toEqual(["10.0.0.1", "10.0.0.2", "10.0.0.3"]);
    expect(results[0].reachable).toBe(false);
  });

  it("only hosts reached and identified become servers; an unnamed one is named after its ip", () => {
    const found = serversFromScan([
      host("10.0.0.8", { reachable: true, is_plex: true, name: "Den" }),
      host("10.0.0.9", { reachable: true, is_plex: true }),
      host("10.0.0.10", { reachable: true }),
      host("10.0.0.11", { is_plex: true }),
    ]);
    expect(found).toEqual([
      { name: "Den", address: "http://10.0.0.8:32400" },
      { name: "Plex (10.0.0.9)", address: "http://10.0.0.9:32400" },
    ]);
  });
});
