// The module's JavaScript face, added to the module object by the loader:
//   const tk = await createTextalk();
//   tk.phonemes("Hello world.")  -> "HHEHlOW wERld pIYrIYAAd "
//   tk.render("Hello")           -> Int16Array of samples at tk.sampleRate
//                                   (9000 per second, 16000 with tk.set("speech", "smooth"))
// Text is a string (sent as UTF-8) or a Uint8Array of bytes.
Module["onRuntimeInitialized"] = function () {
  const status = Module["_web_start"]();
  if (status !== 0)
    throw new Error("textalk: " + UTF8ToString(Module["_web_strerror"](status)));
  // The rate of what render gives with the settings as they are now.
  Object.defineProperty(Module, "sampleRate", { get: () => Module["_web_sample_rate"](), enumerable: true });
  Module["version"] = UTF8ToString(Module["_web_version"]());
};

function textalkCall(name, text) {
  const bytes = typeof text === "string" ? new TextEncoder().encode(text) : text;
  const at = Module["_malloc"](bytes.length + 1);
  HEAPU8.set(bytes, at);
  const status = Module[name](at, bytes.length);
  Module["_free"](at);
  if (status !== 0)
    throw new Error("textalk: " + UTF8ToString(Module["_web_strerror"](status)));
}

// The phoneme strings of the text, as `textalk -v` writes them, as bytes.
Module["translate"] = function (text) {
  textalkCall("_web_translate", text);
  const at = Module["_web_text"]();
  return HEAPU8.slice(at, at + Module["_web_text_length"]());
};

// The same as a string (phoneme strings are plain ASCII).
Module["phonemes"] = function (text) {
  return new TextDecoder().decode(Module["translate"](text));
};

// The speech of the text, without a sound device.
Module["render"] = function (text) {
  textalkCall("_web_render", text);
  const at = Module["_web_samples"]() >> 1;
  return HEAP16.slice(at, at + Module["_web_sample_count"]());
};

Module["set"] = function (setting, value) {
  const status = Module["ccall"]("web_set", "number", ["string", "string"], [setting, value]);
  if (status !== 0)
    throw new Error("textalk: " + UTF8ToString(Module["_web_strerror"](status)));
};
