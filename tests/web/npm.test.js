// The npm package, installed offline into a project of its own, under
// node's test runner: it translates and renders as the program does, folds
// strings as the program's TEXTALK_INPUT=utf8, takes a lexicon as text, is
// both a CommonJS and an ES module, and its typings compile.
//   TEXTALK_TEST_BINARY=... TEXTALK_TEST_VOICE=... TEXTALK_TEST_CASES=... node --test npm.test.js
// (run from the project the package is installed in; TEXTALK_TEST_CASES is
// tests/web/fold_cases.txt, one line of UTF-8 text a case).
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const createTextalk = require("textalk");

const binary = process.env.TEXTALK_TEST_BINARY;
const voice = process.env.TEXTALK_TEST_VOICE;
const foldCases = fs.readFileSync(process.env.TEXTALK_TEST_CASES, "utf8").split("\n").filter(l => l.length);
const lines = [
  "Hello world.",
  "Dr. Smith paid $3.50 for the 21st book.",
  "U.S. x-ray well-known MP3 #@!?",
  "Caf\u00e9 \u20ac5",
];

function scratch(body) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "textalk-npm-"));
  try {
    return body(work);
  } finally {
    fs.rmSync(work, { recursive: true });
  }
}

// The program's output for `bytes`: its phoneme output (with `settings`,
// TEXTALK_* variables, set) or, with `speech`, its WAV recording.
function program(bytes, settings, speech) {
  return scratch(work => {
    const input = path.join(work, "in"), output = path.join(work, "out");
    fs.writeFileSync(input, bytes);
    const env = Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith("TEXTALK_")));
    if (!speech) {
      execFileSync(binary, ["-v", input, output], { env: { ...env, ...settings, TEXTALK_DEVICE: "none" }, stdio: "ignore" });
      return fs.readFileSync(output);
    }
    const file = path.join(work, "out.wav");
    execFileSync(binary, [input, output],
                 { env: { ...env, ...settings, TEXTALK_WAV: file, TEXTALK_VOICE: voice, TEXTALK_SPEECH: speech },
                   stdio: "ignore" });
    const data = fs.readFileSync(file);
    const at = data.indexOf("data") + 8;  // libsndfile writes one data chunk, last
    const samples = new Int16Array(data.buffer.slice(data.byteOffset + at, data.byteOffset + data.length));
    return { samples: samples, rate: data.readUInt32LE(24) };
  });
}

test("the package translates and renders as the program does", async () => {
  const tk = await createTextalk();
  assert.strictEqual(tk.sampleRate, 9000);
  for (const line of lines) {
    const bytes = new TextEncoder().encode(line + "\n");
    assert.deepStrictEqual(Buffer.from(tk.translate(bytes)), program(bytes, {}), line);
    for (const speech of ["samples", "smooth"]) {
      tk.set("speech", speech);
      const recorded = program(bytes, {}, speech);
      assert.deepStrictEqual(tk.render(bytes), recorded.samples, speech + ": " + line);
      assert.strictEqual(tk.sampleRate, recorded.rate, speech);
    }
    tk.set("speech", "samples");
  }
  assert.strictEqual(tk.phonemes("Hello world."), "HHEHlOW wERld pIYrIYAAd ");
});

test("rate, pitch and volume render as the program records them", async () => {
  const tk = await createTextalk();
  const bytes = new TextEncoder().encode("Hello there, my friend.\n");
  const settings = { TEXTALK_RATE: "300", TEXTALK_PITCH: "120", TEXTALK_VOLUME: "50" };
  for (const speech of ["samples", "smooth"]) {
    tk.set("speech", speech);
    tk.set("rate", 300);
    tk.set("pitch", 120);
    tk.set("volume", 50);
    assert.deepStrictEqual(tk.render(bytes), program(bytes, settings, speech).samples, speech);
    assert.throws(() => tk.set("rate", 451), /does not take that value/);
    for (const setting of ["rate", "pitch", "volume"])
      tk.set(setting, "");
    assert.deepStrictEqual(tk.render(bytes), program(bytes, {}, speech).samples, speech);
  }
  tk.set("speech", "samples");
});

test("refused settings and text are errors", async () => {
  const tk = await createTextalk();
  assert.throws(() => tk.set("notation", "runes"), /does not take that value/);
  assert.throws(() => tk.set("colour", "red"), /no setting of that name/);
  assert.throws(() => tk.phonemes(42), TypeError);
});

// Strings are folded as the program folds UTF-8; bytes are read as the
// "input" setting says.
test("strings fold as the program's TEXTALK_INPUT=utf8 does", async () => {
  const tk = await createTextalk();
  const utf8 = { TEXTALK_INPUT: "utf8" };
  for (const line of foldCases)
    assert.strictEqual(tk.phonemes(line + "\n"), program(line + "\n", utf8).toString(), line);

  // every code point from U+0080 on, each between two letters
  const every = [];
  for (let c = 0x80; c <= 0x10ffff; c++)
    if (c < 0xd800 || c > 0xdfff)
      every.push("q" + String.fromCodePoint(c) + "q" + (every.length % 16 === 15 ? "\n" : " "));
  const all = Buffer.from(every.join(""));
  assert.ok(Buffer.from(tk.translate(all.toString())).equals(program(all, utf8)), "every code point");

  // bytes that are not UTF-8 stay bytes; bytes are bytes unless "input" says
  // (cut short, a surrogate, overlong forms, past U+10FFFF, a lone lead)
  const bad = Buffer.from("a\xff\xc3z\xe2\x80. \xed\xa0\x80 \xc0\xaf \xe0\x80\xaf \xf0\x80\x80\xaf " +
                          "\xf4\x90\x80\x80 \xf5\x80 \xf0\x9f\x98 caf\xc3\xa9 \xef\xbf\xbf\xf4\x8f\xbf\xbf\xc2\n", "latin1");
  assert.deepStrictEqual(Buffer.from(tk.translate(bad)), program(bad, {}));
  tk.set("input", "utf8");
  assert.deepStrictEqual(Buffer.from(tk.translate(bad)), program(bad, utf8));
  tk.set("input", "bytes");
  assert.deepStrictEqual(Buffer.from(tk.translate(bad)), program(bad, {}), "input set back");
  assert.notStrictEqual(tk.phonemes("caf\u00e9"), new TextDecoder().decode(tk.translate(Buffer.from("caf\u00e9"))));
});

test("a lexicon given as text is the program's lexicon file", async () => {
  const tk = await createTextalk();
  const lexicon = ";;; words\nhello HH AH0 L OW1\nhello(2) HH EH L OW\nDOCTOR D AA1 K\nCAFE K AH0 F EY1\n";
  const text = "Hello, Dr. doctor caf\u00e9 world\n";
  const before = tk.phonemes(text);
  const expected = scratch(work => {
    fs.writeFileSync(path.join(work, "words.dict"), lexicon);
    return program(text, { TEXTALK_LEXICON: path.join(work, "words.dict"), TEXTALK_INPUT: "utf8" }).toString();
  });
  tk.setLexicon(lexicon);
  assert.strictEqual(tk.phonemes(text), expected);
  assert.notStrictEqual(expected, before);
  assert.match(expected, /^HHAXlOW /);

  // a malformed line names itself and keeps the lexicon as it was
  assert.throws(() => tk.setLexicon("GOOD G UH1 D\nBAD B XX1 D\n"), /malformed: line 2: /);
  assert.strictEqual(tk.phonemes(text), expected);
  tk.setLexicon(new TextEncoder().encode("WORLD W ER1 L D\n"));
  assert.match(tk.phonemes("world"), /^wERld $/);
  tk.set("lexicon", "");
  assert.strictEqual(tk.phonemes(text), before);
});

test("require and import give the same loader", async () => {
  const esm = await import("textalk");
  assert.strictEqual(esm.default, createTextalk);
  assert.strictEqual(esm.createTextalk, createTextalk);
  const tk = await esm.default();
  assert.strictEqual(tk.phonemes("Hello world."), "HHEHlOW wERld pIYrIYAAd ");
});

// Every call through the typings, from an ES module and from CommonJS, with
// TypeScript installed from npm into a scratch folder.
test("the typings compile", () => {
  scratch(work => {
    execFileSync("npm", ["install", "--no-save", "--no-audit", "--no-fund", "--silent", "--prefix", work,
                         "typescript@5.9.3"], { stdio: "inherit" });
    const uses = `
      const tk: Textalk = await createTextalk();
      const bytes: Uint8Array = tk.translate("caf\u00e9");
      const text: string = tk.phonemes(new Uint8Array([104, 105]));
      const samples: Int16Array = tk.render("Hello");
      const rate: number = tk.sampleRate;
      const version: string = tk.version;
      tk.set("speech", "smooth");
      tk.set("notation", "ipa");
      tk.set("format", "jsonl");
      tk.set("punctuation", "some");
      tk.set("input", "utf8");
      tk.set("lexicon", "");
      tk.setLexicon("HELLO HH AH0 L OW1\\n");
      // @ts-expect-error: no such value
      tk.set("speech", "loud");
      // @ts-expect-error: no such setting
      tk.set("colour", "red");
      console.log(bytes, text, samples, rate, version);
    `;
    fs.writeFileSync("uses.mts", `import createTextalk, { type Textalk } from "textalk";\n${uses}\n`);
    fs.writeFileSync("uses.cts", `import createTextalk = require("textalk");\ntype Textalk = createTextalk.Textalk;\n` +
                                 `async function main() {\n${uses}\n}\nmain();\n`);
    const tsc = path.join(work, "node_modules", "typescript", "bin", "tsc");
    execFileSync(process.execPath, [tsc, "--noEmit", "--strict", "--target", "es2022", "--module", "node16",
                                    "--lib", "es2022,dom", "uses.mts", "uses.cts"], { stdio: "inherit" });
  });
});
