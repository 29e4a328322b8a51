// Arbitrary files through the diphone database reader; every file it takes
// is then spoken from, which must stay within the file's bytes (ASan) and
// give speech that starts and ends on silence.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz.h"
#include "voice/diphone.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    voice::diphone::Database db;
    std::string error;
    if (!voice::diphone::Database::parse(data, size, db, error)) {
        if (error.empty() || db.size() != 0)
            abort();
        return 0;
    }
    for (std::size_t i = 0; i < db.size(); ++i)
        if (db.find(db[i].left, db[i].right) != &db[i])
            abort();
    // Every code once, clusters, a blank, and a phrase of one vowel.
    for (const char *phonemes : {"IYEYAEAOUHERAHAWIHEHAAOWUWAXAYOYYU ptkfTHsSHHHnlyCHWHbdgvDHzZHmNGwrj",
                                 "strIYt sAX", "AA"}) {
        const auto speech = voice::diphone::speak(db, phonemes, voice::Close::Question, {1.5, 1.2, 1});
        if (!speech.empty() && (speech.front() != 0 || speech.back() != 0))
            abort();
    }
    return 0;
}
