// The typed door: what must not compile is marked with @ts-expect-error, so `tsc` (run by the
// build and by `npm test`) fails when a wrong call starts compiling.
import { describe, expect, it } from "vitest";
import { invoke, listen, setBridge, type Bridge } from "./bridge";
import { DEFAULT_SETTINGS } from "./settingsModel";

async function wrongCalls() {
  // @ts-expect-error a name no command bears
  await invoke("get_setting");
  // @ts-expect-error a misspelt argument
  await invoke("test_mapping", { serverId: "s", plexRoot: "/p", localroot: "/l" });
  // @ts-expect-error a required argument left out
  await invoke("secure_save_token");
  // @ts-expect-error an argument of the wrong type
  await invoke("fetch_library_content", { server: "h", libraryKey: "1", start: "0" });
  // @ts-expect-error an argument for a command that reads none
  await invoke("plex_logout", { token: "t" });
  // @ts-expect-error a snake-case copy of an argument: the native side reads only the camel-case key
  await invoke("load_show_mapping_cache", { serverId: "s", libraryId: "1", server_id: "s" });
  // @ts-expect-error the page's settings go whole, not as a loose object
  await invoke("compute_movie_destinations", { request: { settings: {}, library_roots: [], items: [] } });
  // @ts-expect-error a record field misspelt inside a nested request
  await invoke("cleanup_empty_folders", { request: { server_id: "s", originalPaths: [] } });

  const status = await invoke("plex_login_status");
  // @ts-expect-error the answer has no such member
  void status.access_token;
  const result = await invoke("apply_video_renames", {
    request: { operations: [], server_id: "s", _settings: DEFAULT_SETTINGS },
  });
  // @ts-expect-error a count is a number
  const applied: string = result.operations_applied;
  void applied;
  const token = await invoke("secure_get_token");
  // @ts-expect-error the answer may be null
  void token.length;

  await listen("scan_progress", (e) => {
    // @ts-expect-error the event's result has `is_plex`, not `isPlex`
    void e.payload.result.isPlex;
  });
  // @ts-expect-error no such event
  await listen("scan_finished", () => {});
}

describe("the typed door", () => {
  it("passes right calls through unchanged, optional arguments left out or null", async () => {
    const seen: [string, unknown][] = [];
    const restore = setBridge({
      invoke: async (name: string, args: unknown) => {
        seen.push([name, args]);
        return null;
      },
    } as unknown as Bridge);
    try {
      await invoke("list_libraries", { server: "http://127.0.0.1:32400" });
      await invoke("list_libraries", { server: "http://127.0.0.1:32400", token: null });
      await invoke("plex_discover");
      await invoke("search_content", { server: "h", query: "q", sectionId: 2, limit: null });
    } finally {
      restore();
    }
    expect(seen).toEqual([
      ["list_libraries", { server: "http://127.0.0.1:32400" }],
      ["list_libraries", { server: "http://127.0.0.1:32400", token: null }],
      ["plex_discover", undefined],
      ["search_content", { server: "h", query: "q", sectionId: 2, limit: null }],
    ]);
    expect(typeof wrongCalls).toBe("function");
  });
});
