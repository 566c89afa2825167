// The page's command map against the native side's own source: the command table and the
// records' field lists. A command or field renamed on either side fails here, not at run time.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { commandArguments, recordFields } from "./bridge";

const nativeSources = join(__dirname, "..", "..", "..", "src");

function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.(cpp|h)$/.test(entry.name) ? [path] : [];
  });
}

// How the native argument readers spell a type, and the kind the page's table gives it.
function kindOf(cppType: string): string {
  const type = cppType.replace(/\s+/g, "");
  const plain: Record<string, string> = {
    Text: "text",
    "std::string": "text",
    Texts: "texts",
    "std::vector<std::string>": "texts",
    Json: "json",
    "nlohmann::json": "json",
    "std::uint64_t": "u64",
    "std::int32_t": "i32",
    "std::uint16_t": "u16",
    bool: "bool",
  };
  if (type in plain) return plain[type];
  const list = /^std::vector<(\w+)>$/.exec(type);
  return list ? `${list[1]}[]` : type;
}

// Each command of the table: its name, then the arguments up to the next command's name.
function nativeCommands(): Record<string, Record<string, string>> {
  const table = readFileSync(join(nativeSources, "commands", "command_table.cpp"), "utf8");
  const names = [...table.matchAll(/[({]\s*"([a-z][a-z0-9_]*)"\s*,/g)];
  const commands: Record<string, Record<string, string>> = {};
  names.forEach((match, i) => {
    const body = table.slice(match.index, names[i + 1]?.index ?? table.length);
    const args: Record<string, string> = {};
    for (const [, mode, type, key] of body.matchAll(/\b(Required|Optional)<(.+?)>\{"(\w+)"\}/g)) {
      args[key] = kindOf(type) + (mode === "Optional" ? "?" : "");
    }
    commands[match[1]] ??= args; // a later mention (a list of names) is not an entry
  });
  return commands;
}

// Each record's JSON field names in declared order, from the `field("name", &Type::member)` lists.
function nativeRecords(): Record<string, string[]> {
  const records: Record<string, string[]> = {};
  for (const file of sourceFiles(nativeSources)) {
    const text = readFileSync(file, "utf8");
    for (const [, name, type] of text.matchAll(/field\(\s*"([^"]+)"\s*,\s*&(\w+)::\w+\s*\)/g)) {
      (records[type] ??= []).push(name);
    }
  }
  return records;
}

describe("the page's command map and the native command table", () => {
  const native = nativeCommands();

  it("name the same 38 commands", () => {
    expect(Object.keys(native).sort()).toEqual(Object.keys(commandArguments).sort());
    expect(Object.keys(native)).toHaveLength(38);
  });

  it.each(Object.keys(commandArguments))("%s reads the same arguments, of the same kinds", (name) => {
    expect(commandArguments[name as keyof typeof commandArguments]).toEqual(native[name]);
  });
});

describe("the page's records and the native records", () => {
  const native = nativeRecords();
  // Records of commands not built yet have no native field list: they follow their written form
  // until one lands, and are checked from then on.
  const built = Object.keys(recordFields).filter((name) => name in native);

  it("covers the records the native side already declares", () => {
    expect(built).toEqual(expect.arrayContaining(["RenameOperation", "PathMappingDto", "MappingTestResult"]));
  });

  it.each(built)("%s has the native fields, in their order", (name) => {
    expect(recordFields[name as keyof typeof recordFields]).toEqual(native[name]);
  });
});
