// The module's JavaScript face, added to the module object by the loader:
//   const tk = await createTextalk();
//   tk.phonemes("Hello world.")  -> "HHEHlOW wERld pIYrIYAAd "
//   tk.render("Hello")           -> Int16Array of samples at tk.sampleRate
//                                   (9000 per second, 16000 with tk.set("speech", "smooth"))
// Text is a string, read as UTF-8 and folded to ASCII as `TEXTALK_INPUT=utf8`
// does (curly quotes, accents), or a Uint8Array of bytes, read as the "input"
// setting says ("bytes" unless set). The calls are typed in index.d.ts.
Module["onRuntimeInitialized"] = function () {
  const status = Module["_web_start"]();
  if (status !== 0)
    throw new Error("textalk: " + UTF8ToString(Module["_web_strerror"](status)));
  // The rate of what render gives with the settings as they are now.
  Object.defineProperty(Module, "sampleRate", { get: () => Module["_web_sample_rate"](), enumerable: true });
  Module["version"] = UTF8ToString(Module["_web_version"]());
};

function textalkFail(status, detail) {
  throw new Error("textalk: " + UTF8ToString(Module["_web_strerror"](status)) + (detail || ""));
}

// Calls name(bytes, length, asText) on the text in the module's memory.
function textalkCall(name, text) {
  const asText = typeof text === "string";
  if (!asText && !(text instanceof Uint8Array))
    throw new TypeError("textalk: the text is a string or a Uint8Array");
  const bytes = asText ? new TextEncoder().encode(text) : text;
  const at = Module["_malloc"](bytes.length + 1);
  if (!at)
    textalkFail(4);  // TEXTALK_ERROR_MEMORY
  HEAPU8.set(bytes, at);
  const status = Module[name](at, bytes.length, asText ? 1 : 0);
  Module["_free"](at);
  return status;
}

// The phoneme strings of the text, as `textalk -v` writes them, as bytes.
Module["translate"] = function (text) {
  const status = textalkCall("_web_translate", text);
  if (status !== 0)
    textalkFail(status);
  const at = Module["_web_text"]();
  return HEAPU8.slice(at, at + Module["_web_text_length"]());
};

// The same as a string.
Module["phonemes"] = function (text) {
  return new TextDecoder().decode(Module["translate"](text));
};

// The speech of the text, without a sound device.
Module["render"] = function (text) {
  const status = textalkCall("_web_render", text);
  if (status !== 0)
    textalkFail(status);
  const at = Module["_web_samples"]() >> 1;
  return HEAP16.slice(at, at + Module["_web_sample_count"]());
};

// Any setting of the library: tk.set("rate", 300), tk.set("pitch", 120),
// tk.set("volume", 80), tk.set("speech", "smooth"), ...
Module["set"] = function (setting, value) {
  const status = Module["ccall"]("web_set", "number", ["string", "string"], [String(setting), String(value)]);
  if (status !== 0)
    textalkFail(status);
};

// Words said from a lexicon in CMUdict format, given as its text; a
// malformed line is an error naming it, and leaves the lexicon as it was.
Module["setLexicon"] = function (text) {
  const status = textalkCall("_web_set_lexicon", text);
  if (status !== 0) {
    const line = Module["_web_lexicon_line"]();
    textalkFail(status, line ? ": line " + line + ": " + UTF8ToString(Module["_web_lexicon_what"]()) : "");
  }
};
