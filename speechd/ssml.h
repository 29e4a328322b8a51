// What the output module makes of a message: SSML read into the pieces it
// renders one by one, and key names into the words that say them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace speechd {

// Changes that <prosody> asks for, as factors of the message's settings.
struct Prosody {
    double rate = 1, pitch = 1, volume = 1;
    bool operator==(const Prosody &) const = default;
};

struct Piece {
    enum class Kind { text, mark, pause };
    Kind kind = Kind::text;
    std::string text;  // the text, or the mark's name
    Prosody prosody;
    unsigned pause_ms = 0;
};

// The text, marks and breaks of an SSML message in order, entities decoded
// and other elements left out. A message that is not well-formed XML is
// one text piece, as it stands.
std::vector<Piece> read_ssml(std::string_view message);

// The factor a <prosody> attribute value asks for ("fast", "+20%", "-3dB",
// "2st", "1.5"), or `fallback` for a value not understood.
double prosody_rate(std::string_view value, double fallback);
double prosody_pitch(std::string_view value, double fallback);
double prosody_volume(std::string_view value, double fallback);
// The length a <break> asks for, from its time or strength ("" when absent).
unsigned break_ms(std::string_view time, std::string_view strength);

// A key name of the speech server's protocol ("control_alt_delete",
// "shift_kp-enter", "a", "space") as the words that say it, each to be
// said alone so that a single character is said by its name.
std::vector<std::string> key_words(std::string_view key);

}  // namespace speechd
