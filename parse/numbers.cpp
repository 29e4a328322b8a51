// Numbers, ordinals, decimals and money in running text.
#include <cstdint>

#include "parse/chars.h"
#include "parse/output.h"
#include "parse/scanner.h"
#include "saynum/saynum.h"
#include "spellwor/spellwor.h"

namespace {

const char Point[] = "pOYnt ";
const char Dollar[] = "dAAlER ";
const char Dollars[] = "dAAlAArz ";
const char And[] = "AAnd ";
const char Cent[] = "sEHnt ";
const char Cents[] = "sEHnts ";

// Ordinal suffix by the last digit alone.
const char *const Suffix[10] = {"TH", "ST", "ND", "RD", "TH", "TH", "TH", "TH", "TH", "TH"};

constexpr std::int64_t Largest = 2147483647;
constexpr int Max_significant = 10;  // more significant digits never fit

// A run of digits, read one digit at a time. While its value may still fit
// in 32 bits the leading zeros are only counted and at most ten significant
// digits are kept. Once the run is known to be too large it is named digit
// by digit, the held digits first and every later one as it is read, so a
// run of any length takes constant memory.
struct DigitRun {
    std::uint64_t zeros = 0;
    char held[Max_significant] = {};
    int nheld = 0;
    std::int64_t value = 0;
    bool named = false;  // too large: its digits are being named

    void add(int digit)
    {
        if (named) {
            say_ascii(digit);
        } else if (nheld == 0 && digit == '0') {
            ++zeros;
        } else if (nheld == Max_significant) {
            name_held();
            say_ascii(digit);
        } else {
            held[nheld++] = static_cast<char>(digit);
            value = value * 10 + (digit - '0');
        }
    }

    // Ends the run. True when it fits and value is to be said as a number;
    // false when its digits have been named.
    bool fits()
    {
        if (!named && value > Largest)
            name_held();
        return !named;
    }

    void name_held()
    {
        named = true;
        for (; zeros > 0; --zeros)
            say_ascii('0');
        for (int i = 0; i < nheld; ++i)
            say_ascii(held[i]);
    }
};

// The digits after a decimal point, each by its name.
void name_digits(void)
{
    while (is_digit(Char)) {
        say_ascii(Char);
        new_char();
    }
}

}  // namespace

void have_number(void)
{
    DigitRun run;
    int lastdigit = Char;

    run.add(Char);
    while (new_char(), is_digit(Char)) {
        run.add(Char);
        lastdigit = Char;
    }

    const bool fits = run.fits();
    const auto value = static_cast<std::int32_t>(run.value);
    const char *suffix = Suffix[lastdigit - '0'];

    // 21st: the suffix fits only when no letter or digit follows it
    if (fits && makeupper(Char) == suffix[0] && makeupper(Char1) == suffix[1] &&
        !is_letter(Char2) && !is_digit(Char2)) {
        say_ordinal(value);
        new_char();
        new_char();
        return;
    }
    if (fits)
        say_cardinal(value);

    if (Char == '.' && is_digit(Char1)) {
        outstring(Point);
        new_char();
        name_digits();
    }

    // 10am: letters stuck to the number are named as written
    while (is_letter(Char)) {
        say_ascii(Char);
        new_char();
    }
}

void have_dollars(void)
{
    DigitRun run;

    new_char();  // the dollar sign itself is never named
    for (; is_digit(Char) || Char == ','; new_char())
        if (Char != ',')
            run.add(Char);

    const bool fits = run.fits();
    if (fits)
        say_cardinal(static_cast<std::int32_t>(run.value));
    const char *currency = fits && run.value == 1 ? Dollar : Dollars;

    if (Char != '.' || !is_digit(Char1)) {
        outstring(currency);
        return;
    }
    new_char();  // the full stop

    if (is_digit(Char1) && !is_digit(Char2)) {
        // exactly two digits: cents
        outstring(currency);
        if (Char != '0' || Char1 != '0') {
            const int cents = 10 * (Char - '0') + (Char1 - '0');
            outstring(And);
            say_cardinal(cents);
            outstring(cents == 1 ? Cent : Cents);
        }
        new_char();
        new_char();
        return;
    }

    outstring(Point);
    name_digits();
    outstring(Dollars);
}
