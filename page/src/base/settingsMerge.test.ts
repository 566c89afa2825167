import { describe, expect, it } from "vitest";
import { deepMergeSettings, redactTokens, withDefaultTypes } from "./settingsMerge";

describe("deepMergeSettings", () => {
  it.each([
    ["a list replaces a list whole", { l: [1, 2, 3] }, { l: [9] }, { l: [9] }],
    ["null replaces an object", { o: { a: 1 } }, { o: null }, { o: null }],
    ["an object merges member by member", { o: { a: 1, b: 2 } }, { o: { b: 3, c: 4 } }, { o: { a: 1, b: 3, c: 4 } }],
    ["an object into a missing member", {}, { o: { a: 1 } }, { o: { a: 1 } }],
    ["an object into a null member", { o: null }, { o: { a: 1 } }, { o: { a: 1 } }],
    ["an object into a false member", { o: false }, { o: { a: 1 } }, { o: { a: 1 } }],
    ["an object into a text or a list: the object alone, as on the native side", { o: "x", p: [1] }, { o: { a: 1 }, p: { b: 2 } }, { o: { a: 1 }, p: { b: 2 } }],
    ["a value replaces an object", { o: { a: 1 } }, { o: 5 }, { o: 5 }],
    ["members only the target has stay", { a: 1, b: { c: 2 } }, { d: 3 }, { a: 1, b: { c: 2 }, d: 3 }],
  ])("%s", (_case, target, source, expected) => {
    const frozenTarget = structuredClone(target);
    expect(deepMergeSettings(target, source)).toEqual(expected);
    expect(target).toEqual(frozenTarget);
  });

  it("keeps the target's order and puts new members last", () => {
    const merged = deepMergeSettings({ a: 1, b: { x: 1, y: 2 }, c: 3 }, { z: 0, b: { w: 0, x: 9 }, a: 2 });
    expect(JSON.stringify(merged)).toBe('{"a":2,"b":{"x":9,"y":2,"w":0},"c":3,"z":0}');
  });

  it("never reaches a prototype, whatever the stored text holds", () => {
    for (const text of [
      '{"__proto__":{"polluted":1}}',
      '{"general":{"__proto__":{"polluted":1}}}',
      '{"constructor":{"prototype":{"polluted":1}}}',
    ]) {
      const merged = deepMergeSettings({ general: {} }, JSON.parse(text)) as Record<string, unknown>;
      expect(({} as Record<string, unknown>).polluted).toBeUndefined();
      expect(Object.getPrototypeOf(merged)).toBe(Object.prototype);
      expect(Object.getPrototypeOf(merged.general)).toBe(Object.prototype);
      expect(Object.keys(merged)).toEqual(["general"]);
    }
  });
});

describe("withDefaultTypes", () => {
  const defaults = { on: true, name: "a", n: 1, list: [1], section: { inner: { x: 1 }, flag: false } };
  it.each([
    ["values of the default's type stay", { on: false, name: "b", n: 7, list: [], section: { inner: { x: 2 }, flag: true } }, { on: false, name: "b", n: 7, list: [], section: { inner: { x: 2 }, flag: true } }],
    ["null for an object takes the default", { section: null }, defaults],
    ["null for a switch, a text for a number, an object for a list", { on: null, n: "7", list: { 0: 1 } }, defaults],
    ["a list for an object, a number for a text, nested too", { name: 5, section: { inner: [1], flag: "yes" } }, defaults],
    ["a list with an element of another kind than the default's elements", { list: [2, null] }, defaults],
    ["missing members take the default", { section: { inner: {} } }, { ...defaults, section: { inner: { x: 1 }, flag: false } }],
    ["unknown members stay as they are, whatever their type", { extra: null, section: { more: [null] } }, { ...defaults, extra: null, section: { ...defaults.section, more: [null] } }],
  ])("%s", (_case, value, expected) => {
    const before = structuredClone(value);
    expect(withDefaultTypes(defaults, value)).toEqual(expected);
    expect(value).toEqual(before);
  });

  it("a list whose default is empty keeps whatever it holds", () => {
    expect(withDefaultTypes({ fixes: [] as unknown[] }, { fixes: [null, 1] })).toEqual({ fixes: [null, 1] });
  });

  it("a whole value of another kind is the defaults, and prototype keys are dropped", () => {
    expect(withDefaultTypes(defaults, [1])).toBe(defaults);
    expect(withDefaultTypes(defaults, null)).toBe(defaults);
    const result = withDefaultTypes(defaults, JSON.parse('{"__proto__":{"polluted":1},"on":false}')) as Record<string, unknown>;
    expect(Object.getPrototypeOf(result)).toBe(Object.prototype);
    expect(Object.keys(result)).not.toContain("__proto__");
    expect(result.on).toBe(false);
  });
});

describe("redactTokens", () => {
  it("hides every access token and leaves everything else", () => {
    expect(redactTokens({ auth: { plexToken: "SECRET-1", lastServer: "x" }, list: [{ token: "T" }], n: 1 })).toEqual({
      auth: { plexToken: "<redacted>", lastServer: "x" },
      list: [{ token: "<redacted>" }],
      n: 1,
    });
  });
});
