// Runs each case of the regular-expression tests through the ECMAScript
// engine of node. One case a line on standard input:
//   FLAGS PATTERN SUBJECT REPLACEMENT
// FLAGS holds i, m and g (or "-" for none); the texts are UTF-16 units in hex,
// four digits a unit ("-" for the empty text). One answer a line:
//   E                                   the pattern is not valid
//   M COUNT {INDEX VALUE GROUPS {GROUP}} REPLACED
// with each GROUP a text, or "*" for a group that took no part.
"use strict";
const readline = require("readline");

const decode = (hex) => {
  if (hex === "-") return "";
  let s = "";
  for (let i = 0; i < hex.length; i += 4) s += String.fromCharCode(parseInt(hex.substr(i, 4), 16));
  return s;
};
const encode = (s) => {
  if (s.length === 0) return "-";
  let hex = "";
  for (let i = 0; i < s.length; ++i) hex += s.charCodeAt(i).toString(16).padStart(4, "0");
  return hex;
};

const answer = (line) => {
  const [flags, pattern, subject, replacement] = line.split(" ");
  const f = flags === "-" ? "" : flags;
  let re;
  try {
    re = new RegExp(decode(pattern), f.replace("g", "") + "g");
  } catch (e) {
    return "E";
  }
  const text = decode(subject);
  const out = [];
  let m;
  while ((m = re.exec(text)) !== null) {
    const groups = m.slice(1).map((g) => (g === undefined ? "*" : encode(g)));
    out.push([m.index, encode(m[0]), groups.length, ...groups].join(" "));
    if (m[0].length === 0) re.lastIndex++;
    if (!f.includes("g")) break;
  }
  const replaced = text.replace(new RegExp(decode(pattern), f), decode(replacement));
  return ["M", out.length, ...out, encode(replaced)].join(" ");
};

const lines = [];
readline
  .createInterface({ input: process.stdin })
  .on("line", (line) => lines.push(answer(line)))
  .on("close", () => process.stdout.write(lines.join("\n") + "\n"));
