// "Template Field Reference": the documented fields for the library's kind, the optional groups
// and example templates.
import type { ReactNode } from "react";
import { HelpIcon } from "../kit/icons";
import { templateFields, type FieldAvailability } from "../naming/template";

type Kind = Exclude<FieldAvailability, "both">;

const KIND_OF_LIBRARY: Record<string, Kind> = { movie: "movies", show: "episodes", artist: "music" };
const SHOWING: Record<Kind, string> = {
  movies: "Showing fields for movies",
  episodes: "Showing fields for TV episodes",
  music: "Showing fields for music tracks",
};
const EXAMPLES: Record<Kind, [string, string, string][]> = {
  movies: [
    ["Movies:", "{title}[ ({year})]{ext}", "→ Inception (2010).mkv"],
    ["With Edition:", "{title}[ ({year})]{edition}{ext}", "→ Inception (2010) Extended.mkv"],
    ["With Collection:", "{title}[ ({year})][ ({collection})]{ext}", "→ Inception (2010) (Trilogy).mkv"],
  ],
  episodes: [
    ["Episodes:", "{showTitle} - S{season:02}E{episode:02} - {title}{ext}", "→ Breaking Bad - S05E12 - Rabid Dog.mkv"],
    ["With Year:", "{showTitle} - S{season:02}E{episode:02}[ ({year})] - {title}{ext}", "→ Breaking Bad - S05E12 (2013) - Rabid Dog.mkv"],
  ],
  music: [
    ["Music:", "{artist}/{album}/{trackNumber:02} - {track}{ext}", "→ The Larkspurs/Abbey Road/01 - Come Together.mp3"],
    ["Simple:", "{trackNumber:02} - {track}{ext}", "→ 01 - Come Together.mp3"],
    ["With Disc:", "{artist}/{album}[/Disc {disc}]/{trackNumber:02} - {track}{ext}", "→ The Larkspurs/Abbey Road/Disc 2/01 - Come Together.mp3"],
  ],
};

function Code({ children }: { children: ReactNode }) {
  return <code className="rounded bg-neutral-800 px-1.5 py-0.5 font-mono text-xs text-cyan-200">{children}</code>;
}

const GROUP_EXAMPLES: [string, string, [string, string][]][] = [
  [
    "Optional Year:",
    "{title}[ ({year})]{ext}",
    [
      ["→ Inception (2010).mkv", "(with year)"],
      ["→ Inception.mkv", "(without year)"],
    ],
  ],
  [
    "Nested Optional:",
    "{title}[ ({year}[ - {edition}])]{ext}",
    [
      ["→ Inception (2010 - Extended).mkv", "(all present)"],
      ["→ Inception (2010).mkv", "(year only)"],
      ["→ Inception - Extended.mkv", "(edition only)"],
    ],
  ],
];

export function TemplateFieldReferenceModal({ libraryType, onClose }: { libraryType: string; onClose: () => void }) {
  const kind: Kind = KIND_OF_LIBRARY[libraryType] ?? "movies";
  const rows = templateFields.filter((f) => f.availableIn === "both" || f.availableIn === kind);

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50" onClick={onClose} data-testid="field-reference-backdrop">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="field-reference-title"
        className="flex max-h-[80vh] w-[760px] flex-col gap-4 overflow-y-auto rounded-xl border border-neutral-700 bg-neutral-900 p-6 shadow-2xl"
        onClick={(e) => e.stopPropagation()}
      >
        <h2 id="field-reference-title" className="flex items-center gap-2 text-xl font-semibold text-neutral-100">
          <HelpIcon className="h-5 w-5 text-cyan-500" />
          Template Field Reference
        </h2>
        <p className="text-sm text-neutral-300">
          Use these fields in your template patterns. Fields in <Code>{"{curly braces}"}</Code> will be replaced with actual
          values. You can also format numbers with padding like <Code>{"{season:02}"}</Code> for zero-padded numbers.
        </p>
        <p className="text-sm text-neutral-400">{SHOWING[kind]}</p>
        <div className="grid grid-cols-2 gap-2">
          {rows.map((row, i) => (
            <div key={i} className="rounded-lg border border-neutral-700 bg-neutral-800 p-3" data-testid="field-row">
              <code className="rounded bg-neutral-900 px-1.5 py-0.5 font-mono text-sm text-neutral-100">{row.name}</code>
              <p className="mt-1 text-sm text-neutral-300">{row.description}</p>
              {row.example !== "" && (
                <p className="mt-1 text-xs text-neutral-400">
                  Example: <Code>{row.example}</Code>
                </p>
              )}
            </div>
          ))}
        </div>
        <section className="flex flex-col gap-2">
          <h3 className="font-semibold text-neutral-100">Optional Groups (Conditional Naming)</h3>
          <p className="text-sm text-neutral-300">
            Use <Code>[square brackets]</Code> for optional content. If all placeholders inside the brackets are empty or
            undefined, the entire group is omitted.
          </p>
          {GROUP_EXAMPLES.map(([label, template, outcomes]) => (
            <div key={label} className="rounded-lg border border-neutral-700 bg-neutral-800 p-3">
              <div className="text-sm text-neutral-200">{label}</div>
              <Code>{template}</Code>
              {outcomes.map(([line, note]) => (
                <div key={note} className="text-xs text-neutral-400">
                  {`${line} `}
                  <span className="text-neutral-500">{note}</span>
                </div>
              ))}
            </div>
          ))}
        </section>
        <section className="flex flex-col gap-2">
          <h3 className="font-semibold text-neutral-100">Example Templates</h3>
          {EXAMPLES[kind].map(([label, template, result]) => (
            <div key={label} className="rounded-lg border border-neutral-700 bg-neutral-800 p-3" data-testid="example-template">
              <div className="text-sm text-neutral-200">{label}</div>
              <Code>{template}</Code>
              <div className="text-xs text-neutral-400">{result}</div>
            </div>
          ))}
        </section>
        <div className="flex justify-end">
          <button
            type="button"
            onClick={onClose}
            className="rounded-md bg-cyan-500 px-4 py-2 text-sm font-medium text-neutral-900 hover:bg-cyan-400"
          >
            Close
          </button>
        </div>
      </div>
    </div>
  );
}
