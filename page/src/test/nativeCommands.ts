// The real native commands for the page's tests, through the built `kestrova-call` (run the way the
// page runs them, headless), in a private home whose settings file holds the given path mappings.
// Tests that use them are skipped when the native side is not built.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { MovieDestination, MovieDestinationRequest } from "../base/bridge";
import type { NamingBridge } from "../naming/proposal";

const CALL = join(__dirname, "..", "..", "..", "build", "kestrova-call");

export const nativeBuilt = existsSync(CALL);

export interface NativeHome {
  env: NodeJS.ProcessEnv;
  folder: string;
}

/** A private home; its settings file maps each server root to a local folder. */
export function nativeHome(pathMappings: { server_id: string; plex_root: string; local_root: string }[] = []): NativeHome {
  const folder = mkdtempSync(join(tmpdir(), "kestrova-page-native-"));
  const env: NodeJS.ProcessEnv = { ...process.env };
  for (const name of ["HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"]) {
    env[name] = join(folder, name);
    mkdirSync(env[name]!, { recursive: true });
  }
  const home = { env, folder };
  mkdirSync(join(env.XDG_CONFIG_HOME!, "com.varnholt.kestrova"), { recursive: true });
  mapServerRoots(home, pathMappings);
  return home;
}

/** Writes the home's settings file afresh, holding only these path mappings. */
export function mapServerRoots(home: NativeHome, pathMappings: { server_id: string; plex_root: string; local_root: string }[]): void {
  writeFileSync(join(home.env.XDG_CONFIG_HOME!, "com.varnholt.kestrova", "settings.json"), JSON.stringify({ pathMappings }));
}

/**
 * The roads a test takes to the naming commands: the fakes always, the real native commands when
 * they are built. A native command is a process of its own, slow on a loaded machine: a test file
 * that takes these roads gets a generous time-out.
 */
export function namingRoads<Road>(fake: () => Road, native: () => Road): [string, () => Road][] {
  const roads: [string, () => Road][] = [["the fakes", fake]];
  if (nativeBuilt) roads.push(["the native commands", native]);
  return roads;
}

/** One command's answer; a native failure is thrown as its text, as the page's bridge rejects. */
export function nativeCall<T>(home: NativeHome, name: string, args: unknown): T {
  const out = execFileSync(CALL, [name, "-"], { input: JSON.stringify(args), env: home.env, encoding: "utf8" }).trimEnd();
  if (out.startsWith("OK ")) return JSON.parse(out.slice(3)) as T;
  throw out.startsWith("ERR ") ? out.slice(4) : out;
}

/** The naming commands over the native side, the sanitiser's answers kept per name. */
export function nativeNamingBridge(home: NativeHome): NamingBridge {
  const sanitized = new Map<string, string>();
  return {
    sanitize: async (filename, settings) => {
      const key = `${filename}\u0000${JSON.stringify(settings)}`;
      if (!sanitized.has(key)) sanitized.set(key, nativeCall<string>(home, "sanitize_filename_cmd", { filename, settings }));
      return sanitized.get(key)!;
    },
    movieDestinations: async (request: MovieDestinationRequest) =>
      nativeCall<MovieDestination[]>(home, "compute_movie_destinations", { request }),
  };
}
