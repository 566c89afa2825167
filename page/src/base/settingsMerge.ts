// The one merge of stored or imported settings over what the page holds. The native side merges
// a saved object into the settings file the same way, so a partial object merges alike on both.

// Keys that could reach an object's prototype through plain assignment; stored text never may.
const UNSAFE_KEYS = new Set(["__proto__", "constructor", "prototype"]);

type PlainObject = Record<string, unknown>;

export function isPlainObject(value: unknown): value is PlainObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * `source` merged into a copy of `target`: objects member by member, everything else (lists,
 * texts, numbers, booleans, null) replaced whole. Members only `target` has keep their place, new
 * ones go last. A target member that is not an object counts as an empty one when the source
 * brings an object, as on the native side. Neither input is changed.
 */
export function deepMergeSettings<T>(target: T, source: unknown): T {
  const result: PlainObject = {};
  if (isPlainObject(target)) {
    for (const key of Object.keys(target)) {
      if (!UNSAFE_KEYS.has(key)) result[key] = target[key];
    }
  }
  if (isPlainObject(source)) {
    for (const key of Object.keys(source)) {
      if (UNSAFE_KEYS.has(key)) continue;
      const value = source[key];
      result[key] = isPlainObject(value) ? deepMergeSettings(isPlainObject(result[key]) ? result[key] : {}, value) : value;
    }
  }
  return result as T;
}

type Kind = "object" | "list" | "null" | "string" | "number" | "boolean" | "other";

function kindOf(value: unknown): Kind {
  if (value === null) return "null";
  if (Array.isArray(value)) return "list";
  const type = typeof value;
  return type === "object" || type === "string" || type === "number" || type === "boolean" ? type : "other";
}

/**
 * `value` with every member that `defaults` holds kept to the kind of the default (object, list,
 * text, number, boolean): a member of another kind, or a missing one, takes the default's value,
 * and so does a list holding an element of another kind than the default list's elements.
 * Members the defaults do not know stay as they are. A stored or imported file is the user's own
 * text; one wrong type in it (`"collections": null`) must not break every reader of the settings.
 */
export function withDefaultTypes<T>(defaults: T, value: unknown): T {
  if (kindOf(value) !== kindOf(defaults)) return defaults;
  if (Array.isArray(defaults) && Array.isArray(value)) {
    const element = defaults.length > 0 ? kindOf(defaults[0]) : null;
    return (element !== null && value.some((entry) => kindOf(entry) !== element) ? defaults : value) as T;
  }
  if (!isPlainObject(defaults) || !isPlainObject(value)) return value as T;
  const result: PlainObject = {};
  for (const key of Object.keys(value)) {
    if (UNSAFE_KEYS.has(key)) continue;
    result[key] = Object.hasOwn(defaults, key) ? withDefaultTypes(defaults[key], value[key]) : value[key];
  }
  for (const key of Object.keys(defaults)) {
    if (!Object.hasOwn(result, key)) result[key] = defaults[key];
  }
  return result as T;
}

/** A copy fit for a console line: every access token reads "<redacted>". */
export function redactTokens(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(redactTokens);
  if (!isPlainObject(value)) return value;
  const copy: PlainObject = {};
  for (const [key, member] of Object.entries(value)) {
    if (UNSAFE_KEYS.has(key)) continue;
    copy[key] = /token$/i.test(key) && typeof member === "string" ? "<redacted>" : redactTokens(member);
  }
  return copy;
}
