// The building blocks of the settings tabs: a titled panel, a labelled row (with a switch or an
// option group), the numeric field and the coloured result lines of the example panels.
import type { ReactNode } from "react";
import { Radio, Switch, type Option } from "../kit/controls";

/** The title of the overlay's and the edition-parser dialog's close buttons, and their question. */
export const CLOSE_TITLE = "Close (unsaved changes will be lost)";
export const UNSAVED_QUESTION = "You have unsaved changes. Are you sure you want to close without saving?";

export function SettingsPanel({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="mx-auto mb-6 w-full max-w-[56rem]">
      <h3 className="mb-2 text-base font-semibold text-neutral-100">{title}</h3>
      <div className="flex flex-col gap-3 rounded-lg border border-neutral-700 bg-neutral-800/40 p-4">{children}</div>
    </section>
  );
}

export function SettingRow({ label, children }: { label: ReactNode; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-4">
      <span className="text-sm text-neutral-200">{label}</span>
      <div className="flex items-center gap-3">{children}</div>
    </div>
  );
}

export function SwitchRow({
  label,
  checked,
  onChange,
  disabled,
}: {
  label: string;
  checked: boolean;
  onChange: (value: boolean) => void;
  disabled?: boolean;
}) {
  return (
    <SettingRow label={label}>
      <Switch aria-label={label} checked={checked} onChange={onChange} disabled={disabled} />
    </SettingRow>
  );
}

/** A switch with its label beside it, for a row that holds several. */
export function LabelledSwitch({ label, checked, onChange }: { label: string; checked: boolean; onChange: (value: boolean) => void }) {
  return (
    <label className="flex items-center gap-1 text-sm text-neutral-300">
      <Switch aria-label={label} checked={checked} onChange={onChange} />
      {label}
    </label>
  );
}

export function RadioRow<T extends string>({
  label,
  value,
  onChange,
  options,
}: {
  label: string;
  value: T;
  onChange: (value: T) => void;
  options: Option<T>[];
}) {
  return (
    <SettingRow label={label}>
      <Radio aria-label={label} value={value} onChange={onChange} options={options} />
    </SettingRow>
  );
}

/** The stored value of a limit field: its leading whole number; none, or 0, stores 200. */
export function limitFromText(text: string): number {
  const leading = /^\s*([+-]?\d+)/.exec(text);
  const value = leading ? Number.parseInt(leading[1], 10) : 0;
  return value === 0 ? 200 : value;
}

export function LimitField({ label, value, onChange }: { label: string; value: number; onChange: (value: number) => void }) {
  return (
    <SettingRow label={label}>
      <input
        type="number"
        aria-label={label}
        min={50}
        max={10000}
        value={value}
        onChange={(e) => onChange(limitFromText(e.target.value))}
        className="w-28 rounded-md border border-neutral-700 bg-neutral-800 px-2 py-1 text-sm text-neutral-100"
      />
    </SettingRow>
  );
}

export type Tone = "error" | "warning" | "good";

const TONE_CLASS: Record<Tone, string> = {
  error: "text-red-500",
  warning: "text-amber-500",
  good: "text-green-500",
};

export interface ResultLine {
  text: string;
  tone: Tone;
}

/** An example panel: its heading line, then its columns side by side, then anything below them. */
export function ExamplePanel({ title, heading, children, below }: { title: string; heading: string; children: ReactNode; below?: ReactNode }) {
  return (
    <SettingsPanel title={title}>
      <p className="text-sm text-neutral-300">{heading}</p>
      <div className="flex gap-4">{children}</div>
      {below}
    </SettingsPanel>
  );
}

/**
 * One column of an example panel in a small fixed-width font; a line that does not fit ends in an
 * ellipsis (its whole text is its tooltip). `result` marks plain lines as the panel's results.
 */
export function ExampleColumn({ heading, lines, result = false }: { heading: string; lines: (string | ResultLine)[]; result?: boolean }) {
  return (
    <div className="min-w-0 flex-auto font-mono text-xs">
      <div className="mb-1 font-semibold text-neutral-300">{heading}</div>
      {lines.map((line, i) =>
        typeof line === "string" ? (
          <div
            key={i}
            title={line}
            className={`truncate ${result ? "text-neutral-100" : "text-neutral-200"}`}
            data-testid={result ? "example-result" : undefined}
          >
            {line || "\u00a0"}
          </div>
        ) : (
          <div key={i} title={line.text} className={`truncate ${TONE_CLASS[line.tone]}`} data-testid="example-result">
            {line.text || "\u00a0"}
          </div>
        ),
      )}
    </div>
  );
}

/** A section of the settings with one member replaced (the section copied, not changed). */
export function withMember<S extends object, K extends keyof S>(section: S, key: K, value: S[K]): S {
  return { ...section, [key]: value };
}
