// The npm package, installed offline into a project of its own, under
// node's test runner: it translates and renders as the program does.
//   TEXTALK_TEST_BINARY=... TEXTALK_TEST_VOICE=... node --test npm.test.js
// (run from the project the package is installed in).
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
const lines = [
  "Hello world.",
  "Dr. Smith paid $3.50 for the 21st book.",
  "U.S. x-ray well-known MP3 #@!?",
  "Caf\u00e9 \u20ac5",
];

function program(bytes, wav, speech) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "textalk-npm-"));
  try {
    const input = path.join(work, "in"), output = path.join(work, "out");
    fs.writeFileSync(input, bytes);
    const env = Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith("TEXTALK_")));
    if (!wav) {
      execFileSync(binary, ["-v", input, output], { env: { ...env, TEXTALK_DEVICE: "none" }, stdio: "ignore" });
      return fs.readFileSync(output);
    }
    const file = path.join(work, "out.wav");
    execFileSync(binary, [input, output],
                 { env: { ...env, TEXTALK_WAV: file, TEXTALK_VOICE: voice, TEXTALK_SPEECH: speech }, stdio: "ignore" });
    const data = fs.readFileSync(file);
    const at = data.indexOf("data") + 8;  // libsndfile writes one data chunk, last
    const samples = new Int16Array(data.buffer.slice(data.byteOffset + at, data.byteOffset + data.length));
    return { samples: samples, rate: data.readUInt32LE(24) };
  } finally {
    fs.rmSync(work, { recursive: true });
  }
}

test("the package translates and renders as the program does", async () => {
  const tk = await createTextalk();
  assert.strictEqual(tk.sampleRate, 9000);
  for (const line of lines) {
    const bytes = new TextEncoder().encode(line + "\n");
    assert.deepStrictEqual(Buffer.from(tk.translate(bytes)), program(bytes, false), line);
    for (const speech of ["samples", "smooth"]) {
      tk.set("speech", speech);
      const recorded = program(bytes, true, speech);
      assert.deepStrictEqual(tk.render(bytes), recorded.samples, speech + ": " + line);
      assert.strictEqual(tk.sampleRate, recorded.rate, speech);
    }
    tk.set("speech", "samples");
  }
  assert.strictEqual(tk.phonemes("Hello world."), "HHEHlOW wERld pIYrIYAAd ");
});

test("a refused setting is an error", async () => {
  const tk = await createTextalk();
  assert.throws(() => tk.set("notation", "runes"), /value/);
});
