// The -v output of the built program for every case of verbose.cases, byte
// for byte: words, abbreviations, numbers, money, every kind of character,
// line ends and long words.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

// Runs the built program with -v once for each case in the file VERBOSE_CASES and compares its
// output file with the expected bytes. read_cases splits the file into named cases and gathers the
// raw text of their in and out fields; parse_strings then turns that text into bytes. all_cases
// feeds the list to the parameterized test and hides a read failure, which CasesFile.Reads brings
// to light by reading the file again. A mismatch is reported at the case's own line in the cases
// file, with both sides escaped by shown.
struct VerboseCase {
    std::string name;
    std::string in, out;
    int line = 0;  // of the name in the file
};

void PrintTo(const VerboseCase &c, std::ostream *os) { *os << c.name; }

// The bytes of a field: C-style strings, each maybe followed by *N.
std::string parse_strings(const std::string &text, const std::string &where)
{
    std::string bytes;
    std::size_t i = 0;
    // Throws, so the code after a call can rely on the condition it checked. It holds i by
    // reference, so the excerpt starts where parsing stopped.
    auto fail = [&](const std::string &what) {
        throw std::runtime_error(where + ": " + what + " at \"" + text.substr(i, 20) + "\"");
    };
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        if (text[i] != '"')
            fail("a string expected");
        std::string piece;
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] != '\\') {
                piece += text[i];
                continue;
            }
            if (++i == text.size())
                fail("an escape cut short");
            switch (text[i]) {
            case 'n': piece += '\n'; break;
            case 'r': piece += '\r'; break;
            case 't': piece += '\t'; break;
            case 'v': piece += '\v'; break;
            case 'f': piece += '\f'; break;
            // Takes the one digit only: \012 gives a NUL byte, then the characters 1 and 2.
            case '0': piece += '\0'; break;
            case '\\': piece += '\\'; break;
            case '"': piece += '"'; break;
            case 'x':
                if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                    !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
                    fail("\\x without two hex digits");
                // Exactly two digits count: \x414 gives the byte 0x41, then the character 4.
                // Adding 2 leaves i on the last digit, and the loop's own step moves past it.
                piece += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
                break;
            default:
                fail("an unknown escape");
            }
        }
        if (i == text.size())
            fail("an unclosed string");
        ++i;
        std::size_t times = 1;
        // Looks ahead with j, so that i moves only when a repeat count really follows. For "ab" *3
        // the count is 3, the bytes are ababab, and i resumes after the digit; *0 adds nothing.
        std::size_t j = i;
        while (j < text.size() && text[j] == ' ')
            ++j;
        if (j < text.size() && text[j] == '*') {
            std::size_t used = 0;
            times = std::stoul(text.substr(j + 1), &used);
            i = j + 1 + used;
        }
        for (std::size_t k = 0; k < times; ++k)
            bytes += piece;
    }
    return bytes;
}

std::vector<VerboseCase> read_cases(const std::string &path)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::vector<VerboseCase> cases;
    std::vector<std::pair<std::string, std::string>> fields;  // of the current case
    // Points into the last element of fields while a field may still be continued, otherwise null.
    // It must be reset whenever fields is cleared, and set again after each emplace_back, which
    // may move the elements.
    std::string *field = nullptr;
    auto close_case = [&] {
        if (cases.empty())
            return;
        VerboseCase &c = cases.back();
        const std::string where = path + ": case " + c.name;
        // Flags rather than a test for emptiness, since "" is a valid input or output.
        bool have_in = false, have_out = false;
        for (const auto &[key, text] : fields) {
            (key == "in" ? c.in : c.out) = parse_strings(text, where);
            (key == "in" ? have_in : have_out) = true;
        }
        if (!have_in || !have_out)
            throw std::runtime_error(where + " lacks its in or its out");
        fields.clear();
    };
    std::string line;
    for (int n = 1; std::getline(file, line); ++n) {
        // A blank line or comment also ends the field, so an indented line after it is an error.
        // Past this check the line has at least one character, which line[0] and back() need.
        if (line.empty() || line[0] == '#') {
            field = nullptr;
            continue;
        }
        if (line[0] == '[' && line.back() == ']') {
            // Must come before the push_back, because close_case fills in cases.back().
            close_case();
            cases.push_back({line.substr(1, line.size() - 2), "", "", n});
            field = nullptr;
            continue;
        }
        // An indented line gives an empty key and so falls through to the continuation test below.
        const std::string key = line.substr(0, line.find(' '));
        if (!cases.empty() && (key == "in" || key == "out")) {
            fields.emplace_back(key, line.substr(key.size()));
            field = &fields.back().second;
            continue;
        }
        if (field && line[0] == ' ') {
            *field += line;
            continue;
        }
        throw std::runtime_error(path + ":" + std::to_string(n) + ": cannot read \"" + line + "\"");
    }
    // No header follows the last case to close it.
    close_case();
    return cases;
}

// A byte as it is written in the cases file.
std::string shown(const std::string &bytes)
{
    std::string s;
    // Unsigned, so that bytes from 128 up print as two hex digits and are not sign-extended.
    for (unsigned char c : bytes) {
        if (c == '\n')
            s += "\\n";
        else if (c == '"' || c == '\\')
            s += std::string("\\") + static_cast<char>(c);
        else if (c < 32 || c > 126) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            s += hex;
        } else
            s += static_cast<char>(c);
    }
    return s;
}

class VerboseOutput : public testing::TestWithParam<VerboseCase> {};

TEST_P(VerboseOutput, IsByteForByteTheCase)
{
    const VerboseCase &c = GetParam();
    support::ScratchDir dir;
    support::Launch launch;
    launch.args = {"-v", dir.file("in", c.in).string(), (dir / "out").string()};
    launch.stdin_file = "/dev/null";
    const support::Result r = support::run(launch);
    ASSERT_TRUE(r.exited(0)) << "status " << r.status << ", signal " << r.signal << ": " << r.err;
    EXPECT_EQ(r.err, "");
    const std::string got = support::slurp(dir / "out");
    const std::size_t common = std::min(got.size(), c.out.size());
    std::size_t at = 0;
    while (at < common && got[at] == c.out[at])
        ++at;
    // Both tests are needed: when one output is a prefix of the other, at reaches common although
    // the sizes differ.
    if (at == common && got.size() == c.out.size())
        return;
    // Shows up to 30 bytes before the difference: at byte 100 the excerpt covers bytes 70 to 129.
    const std::size_t from = at < 30 ? 0 : at - 30;
    ADD_FAILURE_AT(VERBOSE_CASES, c.line)
        << "case " << c.name << ": the output differs from byte " << at << " on (" << got.size() << " bytes, "
        << c.out.size() << " expected)\n  got      \"" << shown(got.substr(from, 60)) << "\"\n  expected \""
        << shown(c.out.substr(from, 60)) << "\"\n  (both from byte " << from << ")";
}

std::vector<VerboseCase> all_cases()
{
    // The list is built before the tests run, where an exception could not be reported as a test
    // failure.
    try {
        return read_cases(VERBOSE_CASES);
    } catch (const std::exception &) {
        return {};  // CasesFile.Reads says why
    }
}

TEST(CasesFile, Reads)
{
    std::vector<VerboseCase> cases;
    ASSERT_NO_THROW(cases = read_cases(VERBOSE_CASES));
    ASSERT_FALSE(cases.empty());
    for (std::size_t i = 0; i < cases.size(); ++i)
        for (std::size_t k = 0; k < i; ++k)
            EXPECT_NE(cases[i].name, cases[k].name) << "two cases of one name, lines " << cases[k].line
                                                    << " and " << cases[i].line;
}

// Case names become test names, so GoogleTest needs them unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, VerboseOutput, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<VerboseCase> &param_info) { return param_info.param.name; });

}  // namespace
