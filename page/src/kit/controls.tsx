// The shared controls: a drop-down, an on/off switch and a segmented option group.
import { useEffect, type KeyboardEvent } from "react";

export interface Option<T> {
  value: T;
  label: string;
}

export function Select<T extends string | number>({
  value,
  onChange,
  options,
  className = "",
  disabled = false,
  "aria-label": ariaLabel,
}: {
  value: T;
  onChange: (value: T) => void;
  options: Option<T>[];
  className?: string;
  disabled?: boolean;
  "aria-label"?: string;
}) {
  const numeric = typeof options[0]?.value === "number";
  return (
    <div className={`relative inline-block ${className}`}>
      <select
        value={String(value)}
        disabled={disabled}
        aria-label={ariaLabel}
        onChange={(e) => onChange((numeric ? Number(e.target.value) : e.target.value) as T)}
        className="w-full appearance-none rounded-md border border-neutral-700 bg-neutral-800 py-1.5 pl-3 pr-8 text-sm text-neutral-100 focus:outline-none focus:ring-2 focus:ring-cyan-500/50 disabled:opacity-50"
      >
        {options.map((option) => (
          <option key={String(option.value)} value={String(option.value)}>
            {option.label}
          </option>
        ))}
      </select>
      <span className="pointer-events-none absolute inset-y-0 right-2 flex items-center text-xs text-neutral-400">▾</span>
    </div>
  );
}

export function Switch({
  checked,
  onChange,
  disabled = false,
  className = "",
  "aria-label": ariaLabel,
  "aria-describedby": ariaDescribedBy,
}: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  className?: string;
  "aria-label"?: string;
  "aria-describedby"?: string;
}) {
  const toggle = () => {
    if (!disabled) onChange(!checked);
  };
  // Space and Enter toggle on key-down; the button's own click that would follow is suppressed,
  // so one press toggles once.
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === " " || e.key === "Enter") {
      e.preventDefault();
      toggle();
    }
  };
  const onKeyUp = (e: KeyboardEvent) => {
    if (e.key === " ") e.preventDefault();
  };
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={ariaLabel}
      aria-describedby={ariaDescribedBy}
      aria-disabled={disabled || undefined}
      onClick={toggle}
      onKeyDown={onKeyDown}
      onKeyUp={onKeyUp}
      className={`relative inline-flex h-6 w-11 shrink-0 items-center rounded-full transition-colors focus:outline-none focus-visible:ring-2 focus-visible:ring-cyan-500/50 ${
        checked ? "bg-cyan-500 hover:bg-cyan-400" : "bg-neutral-700 hover:bg-neutral-600"
      } ${disabled ? "cursor-not-allowed opacity-50" : "cursor-pointer"} ${className}`}
    >
      <span
        className={`inline-block h-4 w-4 rounded-full bg-white shadow transition-transform ${
          checked ? "translate-x-6" : "translate-x-1"
        }`}
      />
    </button>
  );
}

export function Radio<T extends string | number>({
  value,
  onChange,
  options,
  disabled = false,
  className = "",
  "aria-label": ariaLabel,
  "aria-describedby": ariaDescribedBy,
}: {
  value: T;
  onChange: (value: T) => void;
  options: Option<T>[];
  disabled?: boolean;
  className?: string;
  "aria-label"?: string;
  "aria-describedby"?: string;
}) {
  const empty = !options || options.length === 0;
  useEffect(() => {
    if (empty) console.warn("Radio component: No options provided");
  }, [empty]);
  if (empty) return null;

  const at = options.findIndex((option) => option.value === value);
  const step = (by: 1 | -1) => {
    const next = at === -1 ? (by === 1 ? 0 : options.length - 1) : (at + by + options.length) % options.length;
    onChange(options[next].value);
  };
  const onKeyDown = (e: KeyboardEvent, option: Option<T>) => {
    if (disabled) return;
    if (e.key === " " || e.key === "Enter") {
      e.preventDefault();
      onChange(option.value);
    } else if (e.key === "ArrowUp" || e.key === "ArrowLeft") {
      e.preventDefault();
      step(-1);
    } else if (e.key === "ArrowDown" || e.key === "ArrowRight") {
      e.preventDefault();
      step(1);
    }
  };

  return (
    <div
      role="radiogroup"
      aria-label={ariaLabel}
      aria-describedby={ariaDescribedBy}
      aria-disabled={disabled || undefined}
      className={`inline-flex rounded-full border border-neutral-700 bg-neutral-900 p-0.5 ${
        disabled ? "cursor-not-allowed opacity-50" : ""
      } ${className}`}
    >
      {options.map((option) => {
        const chosen = option.value === value;
        return (
          <button
            key={String(option.value)}
            type="button"
            role="radio"
            aria-checked={chosen}
            disabled={disabled}
            onClick={() => onChange(option.value)}
            onKeyDown={(e) => onKeyDown(e, option)}
            className={`rounded-full px-3 py-1 text-sm transition-colors focus:outline-none focus-visible:ring-2 focus-visible:ring-cyan-500/50 ${
              chosen ? "bg-cyan-500 text-neutral-900" : "text-neutral-400 hover:text-neutral-100 dark:hover:bg-neutral-800/40"
            }`}
          >
            {option.label}
          </button>
        );
      })}
    </div>
  );
}
