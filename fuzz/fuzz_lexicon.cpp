// Arbitrary lexicon files through the CMUdict reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/lexicon.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    textalk::Lexicon lexicon;
    textalk::LexiconError error;
    if (!lexicon.parse(text, &error)) {
        // the line named lies within the text, and nothing is kept
        std::size_t lines = 1;
        for (const char c : text)
            lines += c == '\n';
        if (error.line == 0 || error.line > lines || *error.what == '\0' || !lexicon.empty())
            abort();
        return 0;
    }
    // Every word kept is found again with its first pronunciation: codes
    // of the inventory and one closing blank.
    std::size_t found = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t blank = line.find_first_of(" \t");
        if (line.empty() || line.starts_with(";;;") || blank == std::string_view::npos)
            continue;
        std::string word(line.substr(0, blank));
        for (char &c : word)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
        if (const char *codes = lexicon.find(word)) {
            ++found;
            const std::string_view s(codes);
            if (s.size() < 2 || s.back() != ' ' || s.find(' ') != s.size() - 1)
                abort();
        }
    }
    if (lexicon.size() > 0 && found == 0)
        abort();
    return 0;
}
