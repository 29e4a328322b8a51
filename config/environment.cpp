// The environment read in one place. A new variable is a member of
// Environment and a row of `Variables`.
#include "config/environment.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

// Copies a fixed table of environment variables into one process-wide Environment, and parses such
// values as bounded decimal numbers. The first call of environment() fills the copy under a mutex,
// and later calls only test an atomic flag. read_environment() refills the same object in place.
struct Variable {
    const char *name;
    std::optional<std::string> Environment::*field;
};

constexpr Variable Variables[] = {
    {"ULTRASND", &Environment::ultrasnd},
    {"TEXTALK_WAV", &Environment::textalk_wav},
    {"TEXTALK_DEVICE", &Environment::textalk_device},
    {"TEXTALK_VOICE", &Environment::textalk_voice},
    {"TEXTALK_CARD_LOG", &Environment::textalk_card_log},
    {"TEXTALK_PHONEMES", &Environment::textalk_phonemes},
    {"TEXTALK_FORMAT", &Environment::textalk_format},
    {"TEXTALK_INPUT", &Environment::textalk_input},
    {"TEXTALK_PUNCTUATION", &Environment::textalk_punctuation},
    {"TEXTALK_LEXICON", &Environment::textalk_lexicon},
    {"TEXTALK_SPEECH", &Environment::textalk_speech},
    {"TEXTALK_DIPHONES", &Environment::textalk_diphones},
    {"TEXTALK_JOBS", &Environment::textalk_jobs},
    {"TEXTALK_CARD_RATE", &Environment::textalk_card_rate},
    {"TEXTALK_RATE", &Environment::textalk_rate},
    {"TEXTALK_PITCH", &Environment::textalk_pitch},
    {"TEXTALK_VOLUME", &Environment::textalk_volume},
};

// Read once, by whichever thread comes first; the others wait for it.
std::mutex reading;
Environment current;
std::atomic<bool> read_once{false};

void read_into(Environment &into)
{
    for (const Variable &v : Variables) {
        const char *value = std::getenv(v.name);
        // An unset variable is assigned nullopt rather than skipped, so a second reading clears a
        // value left by the first.
        into.*v.field = value ? std::optional<std::string>(value) : std::nullopt;
    }
}

}  // namespace

void read_environment()
{
    std::lock_guard lock(reading);
    read_into(current);
    // Stored after the fill: a thread that sees true through the acquire load also sees the
    // finished strings.
    read_once.store(true, std::memory_order_release);
}

const Environment &environment()
{
    if (!read_once.load(std::memory_order_acquire)) {
        std::lock_guard lock(reading);
        // Checked again because another thread may have filled the copy while this one waited for
        // the lock.
        if (!read_once.load(std::memory_order_relaxed)) {
            read_into(current);
            read_once.store(true, std::memory_order_release);
        }
    }
    return current;
}

std::optional<unsigned> number_in(const char *value, unsigned least, unsigned most)
{
    if (!*value)
        return std::nullopt;
    unsigned number = 0;
    for (const char *c = value; *c; ++c) {
        if (*c < '0' || *c > '9')
            return std::nullopt;
        number = number * 10 + static_cast<unsigned>(*c - '0');
        // Tested after each digit, so with most 500 the text "5000" passes 5, 50 and 500 and is
        // refused at 5000.
        if (number > most)
            return std::nullopt;
    }
    // Only the finished number can be held against least: with least 10, "12" is 1 after its first
    // digit.
    if (number < least)
        return std::nullopt;
    return number;
}

unsigned whole_number(const char *value, unsigned least, unsigned most)
{
    return number_in(value, least, most).value_or(0);
}
