// The types of the textalk package (textalk.js, textalk.mjs).

declare namespace createTextalk {
  /**
   * Text to read: a string is read as UTF-8 and folded to ASCII first
   * (curly quotes, dashes, accents), as the program does with
   * TEXTALK_INPUT=utf8; a Uint8Array is read as the "input" setting says.
   */
  type Text = string | Uint8Array;

  /** Each setting and the values it takes, the default first. */
  interface Settings {
    /** One recorded sample per phoneme at 9000 per second, or smooth speech at 16000. */
    speech: "samples" | "smooth";
    notation: "codes" | "arpabet" | "ipa" | "xsampa";
    format: "text" | "jsonl" | "tsv" | "lexicon";
    punctuation: "all" | "some" | "none";
    /** How a Uint8Array is read: as bytes, or as UTF-8 folded to ASCII. */
    input: "bytes" | "utf8";
    /** "" drops the lexicon given by setLexicon. */
    lexicon: "";
  }

  interface Textalk {
    /** The library's version, "1.2.3". */
    readonly version: string;
    /** Samples per second of what render gives with the settings as they are. */
    readonly sampleRate: number;
    /** The phoneme output of the text as bytes, as `textalk -v` writes it. */
    translate(text: Text): Uint8Array;
    /** The phoneme output of the text as a string. */
    phonemes(text: Text): string;
    /** The speech of the text, 16-bit samples at sampleRate. */
    render(text: Text): Int16Array;
    /** Changes a setting; throws an Error for a value the setting does not take. */
    set<K extends keyof Settings>(setting: K, value: Settings[K]): void;
    /**
     * Words said from a lexicon in CMUdict format ("WORD  W ER1 D" lines),
     * given as its text. Throws an Error naming the first malformed line,
     * keeping the lexicon as it was.
     */
    setLexicon(text: Text): void;
  }
}

/** Loads the module (the WebAssembly is inside textalk.js) and its voice. */
declare function createTextalk(overrides?: Record<string, unknown>): Promise<createTextalk.Textalk>;

export = createTextalk;
