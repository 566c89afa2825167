// @vitest-environment jsdom
import { render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { EpisodePreviewItem } from "../naming/proposal";
import { installFakeBridge } from "../test/fakeBridge";
import { MetadataPopover } from "./MetadataPopover";

const episode = (extra: Partial<EpisodePreviewItem>): EpisodePreviewItem => ({
  type: "episode",
  ratingKey: "e1",
  showTitle: "Show",
  title: "Pilot",
  file: "/tv/Show/e.mkv",
  parentTitle: "Season 1",
  ...extra,
});

const show = (item: EpisodePreviewItem, thumb?: string) =>
  render(<MetadataPopover item={{ ...item, thumb } as EpisodePreviewItem} visible position={{ x: 100, y: 100, below: 140 }} serverAddress="http://127.0.0.1:32400" />);

describe("the episode card", () => {
  it.each([
    [{ season: 1, index: 2 }, "Episode: S01E02"],
    [{ season: 0, index: 3 }, null],
    [{ season: 2 }, null],
  ])("%o: %s", async (numbers, line) => {
    installFakeBridge({ fetch_plex_image: () => Promise.reject("error sending request") });
    show(episode(numbers));
    await screen.findByRole("heading", { name: "Show - Pilot" });
    expect(screen.queryByText(/^Episode:/)?.parentElement?.textContent ?? null).toBe(line);
    expect(screen.getByText("Season:").parentElement!.textContent).toBe("Season: Season 1");
  });

  it("asks only for a server path, and never shows an answer that is not a JPEG data URL", async () => {
    const fake = installFakeBridge({ fetch_plex_image: "data:image/png;base64,AAAA" });
    const { unmount } = show(episode({}), "https://127.0.0.1:9/elsewhere.jpg");
    await screen.findByText("Poster");
    expect(fake.callsOf("fetch_plex_image")).toEqual([]);
    unmount();
    show(episode({}), "/library/metadata/e1/thumb/5");
    await waitFor(() => expect(fake.callsOf("fetch_plex_image")).toHaveLength(1));
    expect(fake.callsOf("fetch_plex_image")[0]).toEqual({ serverUrl: "http://127.0.0.1:32400", imagePath: "/library/metadata/e1/thumb/5", token: "" });
    await screen.findByText("Poster");
    expect(document.querySelector("img")).toBeNull();
  });
});
