// @vitest-environment jsdom
import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { TemplateFieldReferenceModal } from "./TemplateFieldReferenceModal";

const names = () => screen.getAllByTestId("field-row").map((row) => row.querySelector("code")!.textContent);

describe("TemplateFieldReferenceModal", () => {
  it.each([
    ["movie", "Showing fields for movies", 20, ["title", "year", "ext", "edition", "editionToken"], "Movies:"],
    ["show", "Showing fields for TV episodes", 16, ["title", "year", "ext", "showTitle", "season", "episode"], "Episodes:"],
    ["artist", "Showing fields for music tracks", 16, ["title", "year", "ext", "artist", "album"], "Music:"],
    ["photo", "Showing fields for movies", 20, ["title", "year", "ext", "edition"], "Movies:"],
  ])("a %s library: %s", (type, line, count, first, example) => {
    render(<TemplateFieldReferenceModal libraryType={type} onClose={() => {}} />);
    expect(screen.getByText(line)).toBeTruthy();
    expect(names()).toHaveLength(count);
    expect(names().slice(0, first.length)).toEqual(first);
    expect(screen.getAllByTestId("example-template")[0].textContent).toContain(example);
  });

  it("a music library shows two year rows; a show library the episode rows in order", () => {
    const { unmount } = render(<TemplateFieldReferenceModal libraryType="artist" onClose={() => {}} />);
    expect(names().filter((n) => n === "year")).toHaveLength(2);
    expect(screen.getByText("Release year of the track/album")).toBeTruthy();
    unmount();
    render(<TemplateFieldReferenceModal libraryType="show" onClose={() => {}} />);
    expect(names().slice(3, 10)).toEqual(["showTitle", "season", "episode", "grandparentTitle", "parentTitle", "parentIndex", "index"]);
  });

  it("shows the texts and examples verbatim", () => {
    render(<TemplateFieldReferenceModal libraryType="artist" onClose={() => {}} />);
    const dialog = screen.getByRole("dialog", { name: "Template Field Reference" });
    expect(dialog.textContent).toContain(
      "Use these fields in your template patterns. Fields in {curly braces} will be replaced with actual values. You can also format numbers with padding like {season:02} for zero-padded numbers.",
    );
    expect(dialog.textContent).toContain(
      "Use [square brackets] for optional content. If all placeholders inside the brackets are empty or undefined, the entire group is omitted.",
    );
    expect(dialog.textContent).toContain("→ Inception (2010 - Extended).mkv (all present)");
    expect(dialog.textContent).toContain("→ Inception - Extended.mkv (edition only)");
    expect(screen.getAllByTestId("example-template").map((e) => e.textContent)).toEqual([
      "Music:{artist}/{album}/{trackNumber:02} - {track}{ext}→ The Larkspurs/Abbey Road/01 - Come Together.mp3",
      "Simple:{trackNumber:02} - {track}{ext}→ 01 - Come Together.mp3",
      "With Disc:{artist}/{album}[/Disc {disc}]/{trackNumber:02} - {track}{ext}→ The Larkspurs/Abbey Road/Disc 2/01 - Come Together.mp3",
    ]);
    const ids = screen.getAllByTestId("field-row").at(-1)!;
    expect(within(ids).getByText("Example:", { exact: false }).textContent).toBe("Example:  {imdb} {thetvdb}");
  });

  it("closes on the backdrop and on Close, not on a click in the panel", async () => {
    const onClose = vi.fn();
    render(<TemplateFieldReferenceModal libraryType="movie" onClose={onClose} />);
    await userEvent.click(screen.getByText("Template Field Reference"));
    expect(onClose).not.toHaveBeenCalled();
    await userEvent.click(screen.getByTestId("field-reference-backdrop"));
    expect(onClose).toHaveBeenCalledTimes(1);
    await userEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
