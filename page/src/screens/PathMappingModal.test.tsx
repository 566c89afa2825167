// @vitest-environment jsdom
import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Bridge, LibrarySection, StoredPathMapping } from "../base/bridge";
import { installFakeBridge, type Answer } from "../test/fakeBridge";
import { PathMappingModal } from "./PathMappingModal";

const tv: LibrarySection = { key: "2", type: "show", title: "Series", roots: ["/data/tv", "/data/anime"] };
const kids: LibrarySection = { key: "5", type: "show", title: "Kids", roots: ["/data/tv"] };
const films: LibrarySection = { key: "1", type: "movie", title: "Films", roots: ["/data/movies"] };

const stored: StoredPathMapping[] = [
  { server_id: "other", plex_root: "/data/tv", local_root: "/elsewhere/tv" },
  { server_id: "srv", plex_root: "/data/music", local_root: "/mnt/music", platform: "linux" },
  { server_id: "srv", plex_root: "/data/tv", local_root: "/mnt/tv" },
];

afterEach(() => {
  vi.restoreAllMocks();
});
beforeEach(() => {
  for (const level of ["debug", "log", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});

const user = () => userEvent.setup();
const field = (root: string, index = 0) => screen.getAllByRole("textbox", { name: `Local path for ${root}` })[index] as HTMLInputElement;

function open(libraries: LibrarySection[], answers: Record<string, Answer> = {}, shell: Partial<Bridge> = {}) {
  const fake = installFakeBridge(
    { get_settings: { pathMappings: stored }, save_settings: null, invalidate_show_mapping_cache: null, ...answers },
    shell,
  );
  const onClose = vi.fn();
  const onSaved = vi.fn();
  render(<PathMappingModal serverId="srv" libraries={libraries} onClose={onClose} onSaved={onSaved} />);
  return { fake, onClose, onSaved };
}

const savedList = (fake: ReturnType<typeof installFakeBridge>) =>
  (fake.callsOf("save_settings")[0]!.settings as { pathMappings: StoredPathMapping[] }).pathMappings;

describe("saving", () => {
  it("keeps other servers' entries and this server's unshown roots in place; adds the shown ones; invalidates each library", async () => {
    const { fake, onClose, onSaved } = open([films, tv]);
    await waitFor(() => expect(field("/data/tv").value).toBe("/mnt/tv"));
    await user().type(field("/data/movies"), " /mnt/a ");
    await user().click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(savedList(fake)).toEqual([
      { server_id: "other", plex_root: "/data/tv", local_root: "/elsewhere/tv" },
      { server_id: "srv", plex_root: "/data/music", local_root: "/mnt/music", platform: "linux" },
      { server_id: "srv", plex_root: "/data/movies", local_root: " /mnt/a " },
      { server_id: "srv", plex_root: "/data/tv", local_root: "/mnt/tv" },
    ]);
    expect(fake.callsOf("save_settings")[0]).toEqual({ settings: { pathMappings: expect.any(Array) } });
    expect(fake.callsOf("invalidate_show_mapping_cache")).toEqual([
      { serverId: "srv", libraryId: "1" },
      { serverId: "srv", libraryId: "2" },
    ]);
    expect(onSaved).toHaveBeenCalledBefore(onClose);
  });

  it.each([
    ["cleared", ""],
    ["all blanks", "   "],
  ])("a field %s removes its entry", async (_case, text) => {
    const { fake, onClose } = open([tv]);
    await waitFor(() => expect(field("/data/tv").value).toBe("/mnt/tv"));
    await user().clear(field("/data/tv"));
    if (text) await user().type(field("/data/tv"), text);
    await user().click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(savedList(fake).filter((entry) => entry.server_id === "srv").map((entry) => entry.plex_root)).toEqual(["/data/music"]);
  });

  it("a failed save logs \"save error\", shows its text, stays open and invalidates nothing", async () => {
    const { fake, onClose } = open([tv], { save_settings: () => Promise.reject("Failed to write settings: disk full") });
    await waitFor(() => expect(field("/data/tv").value).toBe("/mnt/tv"));
    await user().type(field("/data/anime"), "/mnt/anime");
    await user().click(screen.getByRole("button", { name: "Save" }));
    expect((await screen.findByRole("alert")).textContent).toContain("Failed to write settings: disk full");
    expect(console.error).toHaveBeenCalledWith("save error", "Failed to write settings: disk full");
    expect(onClose).not.toHaveBeenCalled();
    expect(fake.callsOf("invalidate_show_mapping_cache")).toEqual([]);
    expect(field("/data/anime").value).toBe("/mnt/anime");
    expect((screen.getByRole("button", { name: "Save" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("a failed invalidation is a warning; the next library follows and the save counts", async () => {
    const { fake, onClose } = open([films, tv], {
      invalidate_show_mapping_cache: (args: Record<string, unknown> | undefined) =>
        args!.libraryId === "1" ? Promise.reject("busy") : null,
    });
    await waitFor(() => expect(field("/data/tv").value).toBe("/mnt/tv"));
    await user().click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(fake.callsOf("invalidate_show_mapping_cache")).toHaveLength(2);
    expect(console.warn).toHaveBeenCalledWith("Failed to invalidate cache for library 1:", "busy");
  });

  it("two libraries sharing a root edit one row", async () => {
    const { fake, onClose } = open([tv, kids]);
    await waitFor(() => expect(field("/data/tv").value).toBe("/mnt/tv"));
    await user().type(field("/data/tv", 1), "2");
    expect(field("/data/tv", 0).value).toBe("/mnt/tv2");
    await user().click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(savedList(fake).filter((entry) => entry.plex_root === "/data/tv" && entry.server_id === "srv")).toEqual([
      { server_id: "srv", plex_root: "/data/tv", local_root: "/mnt/tv2" },
    ]);
  });

  it("with no libraries: the empty-list message", async () => {
    open([]);
    expect(screen.getByText("No libraries found. Try reloading libraries or ensure the Plex token is valid.")).toBeTruthy();
  });
});

describe("picking a folder", () => {
  it.each([
    ["a cancelled picker", async () => null],
    ["a failing picker", async () => Promise.reject(new Error("no portal"))],
  ])("%s opens the prompt prefilled; a cancelled prompt keeps the field, an answer replaces it", async (_case, openDialog) => {
    open([tv], {}, { openDialog });
    await waitFor(() => expect(field("/data/tv").value).toBe("/mnt/tv"));
    const prompt = vi.spyOn(window, "prompt").mockReturnValueOnce(null).mockReturnValueOnce("/srv/tv");
    const pickTv = () => user().click(within(field("/data/tv").closest("tr")!).getByRole("button", { name: "Pick…" }));
    await pickTv();
    expect(prompt).toHaveBeenCalledWith("Enter local folder path for:\n/data/tv", "/mnt/tv");
    expect(field("/data/tv").value).toBe("/mnt/tv");
    await pickTv();
    await waitFor(() => expect(field("/data/tv").value).toBe("/srv/tv"));
    if (_case === "a failing picker") {
      expect(console.warn).toHaveBeenCalledWith("plugin dialog open failed, falling back to prompt", expect.any(Error));
    }
  });

  it("a chosen folder fills the field without a prompt", async () => {
    const openDialog = vi.fn(async () => "/media/tv");
    open([tv], {}, { openDialog });
    await waitFor(() => expect(field("/data/tv").value).toBe("/mnt/tv"));
    const prompt = vi.spyOn(window, "prompt");
    await user().click(within(field("/data/tv").closest("tr")!).getByRole("button", { name: "Pick…" }));
    await waitFor(() => expect(field("/data/tv").value).toBe("/media/tv"));
    expect(openDialog).toHaveBeenCalledWith({ directory: true, multiple: false });
    expect(prompt).not.toHaveBeenCalled();
  });
});

describe("testing a folder", () => {
  it.each([
    [{ ok: true, exists: true, writable: true, details: "fine" }, "OK"],
    [{ ok: false, exists: true, writable: false, details: "read-only" }, "Read-only"],
    [{ ok: false, exists: true, writable: true, details: "odd" }, null],
    [{ ok: false, exists: false, writable: false, details: "local_root does not exist" }, "Missing"],
  ])("%j → %s", async (result, badge) => {
    const { fake } = open([films], { test_mapping: result });
    await waitFor(() => expect(fake.callsOf("get_settings")).toHaveLength(1));
    const row = field("/data/movies").closest("tr")!;
    await user().type(field("/data/movies"), "/mnt/m");
    await user().click(within(row).getByRole("button", { name: "Test" }));
    await within(row).findByText(result.details);
    expect(fake.callsOf("test_mapping")).toEqual([{ serverId: "srv", plexRoot: "/data/movies", localRoot: "/mnt/m" }]);
    for (const text of ["OK", "Read-only", "Missing"]) expect(within(row).queryByText(text) !== null).toBe(text === badge);
  });

  it("a failing call → \"Missing\" and its text under the field", async () => {
    const { fake } = open([films], { test_mapping: () => Promise.reject("test_mapping: no mapping store") });
    await waitFor(() => expect(fake.callsOf("get_settings")).toHaveLength(1));
    const row = field("/data/movies").closest("tr")!;
    await user().click(within(row).getByRole("button", { name: "Test" }));
    expect(await within(row).findByText("Missing")).toBeTruthy();
    expect(within(row).getByText("test_mapping: no mapping store")).toBeTruthy();
  });
});
