// UTF-8 text folded to the ASCII the translator reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace textalk {

// A line folded to ASCII, with the source bytes each folded byte came from.
struct Folded {
    std::string text;
    // For folded byte i, its character's source bytes are [from[i], to[i]).
    std::vector<std::uint32_t> from, to;

    // `source` kept as it stands, each byte its own source.
    void keep(std::string_view source)
    {
        text.assign(source);
        from.resize(source.size());
        to.resize(source.size());
        for (std::uint32_t i = 0; i < source.size(); ++i) {
            from[i] = i;
            to[i] = i + 1;
        }
    }
};

// Folds UTF-8 to ASCII with ICU's Latin-ASCII transliteration, one
// character at a time (each character's folding is looked up once and kept):
// ’ to ', – to -, é to e, ß to ss, æ to ae, ½ to " 1/2". A character with no
// ASCII form reads as a blank, a combining mark with none is dropped (the
// letter it marks has been folded already), and a byte that is not part of
// valid UTF-8 is kept as it stands. ASCII is kept as it stands. Not safe
// for two threads at once: give each thread a folder of its own.
class Folder {
public:
    Folder();
    ~Folder();
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    // False when ICU cannot make the transliterator (then every byte
    // outside ASCII is kept as it stands).
    bool ready() const;

    // Folds `source` into `out` (cleared first), filling its offsets.
    void fold(std::string_view source, Folded &out);
    // Folds `source` onto the end of `out`, without offsets.
    void fold(std::string_view source, std::string &out);

    // True when `source` holds only ASCII: folding would change nothing.
    static bool is_ascii(std::string_view source);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace textalk
