// The native file-name sanitiser as the page relies on it, for the naming tests: the
// replacements per category, control characters dropped, trailing dots and blanks trimmed, and
// "_file" after a bare reserved device name.
import type { CharacterReplacement } from "../base/bridge";
import { removeNameControls } from "../naming/paths";

const RESERVED = /^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$/;

export async function fakeSanitize(name: string, r: CharacterReplacement): Promise<string> {
  const swap = (text: string, chars: RegExp, value: string, to: Record<string, string>) =>
    value === "remove" ? text.replace(chars, "") : value in to ? text.replace(chars, to[value]) : text;
  let out = swap(name, /:/g, r.separators, { _: "_", "-": "-" });
  out = swap(out, /"/g, r.quotes, { "`": "`", "'": "'" });
  out = swap(out, /[*?]/g, r.wildcards, { "-": "-" });
  if (r.brackets === "()") out = out.replace(/</g, "(").replace(/>/g, ")");
  else if (r.brackets === "[]") out = out.replace(/</g, "[").replace(/>/g, "]");
  else if (r.brackets === "remove") out = out.replace(/[<>]/g, "");
  out = swap(out, /[\\/|]/g, r.general, { _: "_", "-": "-" });
  out = removeNameControls(out).replace(/[. ]+$/, "");
  return RESERVED.test(out.replace(/\./g, "").toUpperCase()) ? `${out}_file` : out;
}
