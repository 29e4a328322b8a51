// Diphone speech: the database reader against hand-made, broken and hostile
// files; the phone map and the fallbacks; the synthesis against the
// recordings it is made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "diphone_fixture.h"
#include "voice/diphone.h"
#include "phonemes/diphone_phones.h"

namespace {

using namespace voice::diphone;

// Exercises the diphone reader and the speech built on it, in three layers. Reader tests feed
// bytes from a small in-memory fixture, whole, cut short or altered, to Database::parse and check
// both the verdict and the error text. Plan tests turn phoneme strings into codes, have
// speak_phrase fill a plan, and compare the diphones chosen. Sound tests measure the samples from
// speak against each other or against the database's own recordings. Tests that need the installed
// database skip themselves when it is absent; the fixture tests run everywhere.
bool parses(const std::string &bytes, std::string &error)
{
    // The database is dropped on return, so callers get only the verdict and the reason.
    Database db;
    return Database::parse(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), db, error);
}

// The real database, or null (the test is skipped) when it is not installed.
const Database *installed()
{
    // Only a missing file leads to a skip. A file that is there but cannot be read records a
    // failure below, before the null makes the calling test skip.
    if (!std::filesystem::exists(Default_path))
        return nullptr;
    std::string error;
    const Database *db = shared_database(Default_path, error);
    EXPECT_NE(db, nullptr) << error;
    return db;
}

TEST(DiphoneDatabase, TheHandMadeFileIsReadWhole)
{
    const std::string bytes = fixture::tiny_database();
    Database db;
    std::string error;
    ASSERT_TRUE(Database::parse(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), db, error))
        << error;
    // The same 34 stands in the fixture's NumEntries line, which the altered files below rely on.
    EXPECT_EQ(db.size(), 34u);
    ASSERT_NE(db.find("aa", "t"), nullptr);
    EXPECT_EQ(db.find("t", "s"), nullptr);
    EXPECT_EQ(db.find("aa", "x"), nullptr);
    EXPECT_TRUE(db.has_phone("iy"));
    EXPECT_FALSE(db.has_phone("ow"));
    // The ASSERT on this pair above has to come first: it ends the test before a null pointer
    // could be dereferenced here.
    const Diphone &d = *db.find("aa", "t");
    EXPECT_EQ(d.frames, 6u);
    EXPECT_EQ(d.middle, 3u);
    EXPECT_EQ(d.samples, 700u);
    // Marks are positions in samples, counted from the start of the diphone's residual, not times.
    EXPECT_DOUBLE_EQ(Database::mark(d, 0), 100);
    EXPECT_GT(Database::residual(d, 0), 0);
    EXPECT_EQ(Database::residual(d, 1), 0);
}

// Every way a file can be cut short is refused with a reason.
TEST(DiphoneDatabase, EveryTruncationIsRefused)
{
    const std::string bytes = fixture::tiny_database();
    // Steps by one byte through the first and last 2048 bytes and by 97 between them, which keeps
    // the test quick. The conditional covers the whole step: n += (near an end ? 1 : 97). A step
    // of 97 is taken only with at least 2048 bytes left, so it cannot jump over the finely stepped
    // tail. The whole file, n == size, is left out because it must parse.
    for (std::size_t n = 0; n < bytes.size(); n += n < 2048 || bytes.size() - n < 2048 ? 1 : 97) {
        std::string error;
        EXPECT_FALSE(parses(bytes.substr(0, n), error)) << n;
        EXPECT_FALSE(error.empty()) << n;
    }
}

// One way to spoil the good file. The change edits a copy in place, and the reason ties the
// refusal to the check that is meant to make it.
struct Alteration {
    const char *what;
    std::function<void(std::string &)> change;
    const char *reason; // part of the error
};

// Fails loudly if the text is not there, since a case that changed nothing would test nothing.
// ASSERT_NE only leaves this function, and it needs a void return type to do so. The two texts may
// differ in length, in which case all bytes after them move.
void replace_first(std::string &s, const std::string &from, const std::string &to)
{
    const std::size_t at = s.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    s.replace(at, from.size(), to);
}

// The float of frame `frame`, value `value` of the first diphone's track.
void set_track_float(std::string &s, int frame, int value, float f)
{
    // The inner search skips to the first track, so that the header end found is the track's own.
    // 15 is the length of "EST_Header_End\n"; after it come frames of 19 floats, two more than the
    // 17 channels, with the time as value 0. Frame 2, value 5 thus lies (2 * 19 + 5) * 4 = 172
    // bytes into the data.
    const std::size_t at = s.find("EST_Header_End\n", s.find("EST_File Track")) + 15 +
                           static_cast<std::size_t>(frame * 19 + value) * 4;
    // Copied bytewise because a position in a string need not be aligned for a float. The bytes
    // land in the host's order.
    std::memcpy(&s[at], &f, 4);
}

TEST(DiphoneDatabase, AlteredAndHostileFilesAreRefused)
{
    // Each case breaks one thing and leaves the rest as it was, so that one check answers for it.
    // "pau-pau 0 9" puts a 9 in front of the signal offset's digits and so makes it huge. The
    // sample rates are given with an explicit length of 4, as a plain literal would end at its
    // first zero byte; 0x3e80 is 16000 and 0x1f40 is 8000.
    const std::vector<Alteration> cases = {
        {"not an index", [](std::string &s) { replace_first(s, "EST_File index", "EST_File Index"); }, "does not start"},
        {"more entries than lines", [](std::string &s) { replace_first(s, "NumEntries 34", "NumEntries 35"); }, "index line 35"},
        {"no entries", [](std::string &s) { replace_first(s, "NumEntries 34", "NumEntries 0"); }, "NumEntries 0"},
        {"a huge count", [](std::string &s) { replace_first(s, "NumEntries 34", "NumEntries 99999999999"); }, "NumEntries 9"},
        {"not grouped", [](std::string &s) { replace_first(s, "DataFormat grouped", "DataFormat single"); }, "DataFormat single"},
        {"an unknown key", [](std::string &s) { replace_first(s, "Version 2", "Versions 2"); }, "Versions"},
        {"a track header without end",
         [](std::string &s) { s[s.find("EST_Header_End", s.find("EST_File Track")) + 13] = 't'; }, "no end"},
        {"a track offset past the end", [](std::string &s) { replace_first(s, "pau-pau 0 ", "pau-pau 999999 "); }, "past the end"},
        {"a signal offset past the end", [](std::string &s) { replace_first(s, "pau-pau 0 ", "pau-pau 0 9"); }, "pau-pau"},
        {"a negative offset", [](std::string &s) { replace_first(s, "pau-pau 0 ", "pau-pau -1 "); }, "index line 1"},
        {"a name without dash", [](std::string &s) { replace_first(s, "pau-pau 0 ", "paupau 0 "); }, "LEFT-RIGHT"},
        {"a name twice", [](std::string &s) { replace_first(s, "pau-aa ", "pau-pau "); }, "twice"},
        {"16 channels", [](std::string &s) { replace_first(s, "NumChannels 17", "NumChannels 16"); }, "17 channels"},
        {"ascii frames", [](std::string &s) { replace_first(s, "DataType binary", "DataType ascii"); }, "DataType ascii"},
        {"no byte order", [](std::string &s) { replace_first(s, "ByteOrder 01", "ByteOrder 11"); }, "ByteOrder"},
        {"frames past the end", [](std::string &s) { replace_first(s, "NumFrames 6", "NumFrames 60000"); }, "past the end"},
        {"the middle past the frames", [](std::string &s) { replace_first(s, " 3\npau-aa", " 6\npau-aa"); }, "middle"},
        {"no .snd", [](std::string &s) { replace_first(s, ".snd", ".wav"); }, ".snd"},
        {"8 kHz", [](std::string &s) { replace_first(s, std::string("\0\0\x3e\x80", 4), std::string("\0\0\x1f\x40", 4)); }, "16000"},
        {"a NaN", [](std::string &s) { set_track_float(s, 2, 5, std::nanf("")); }, "out of range"},
        {"an infinite time", [](std::string &s) { set_track_float(s, 1, 0, INFINITY); }, "out of range"},
        {"a huge coefficient", [](std::string &s) { set_track_float(s, 0, 4, 1e30f); }, "out of range"},
        {"marks going back", [](std::string &s) { set_track_float(s, 3, 0, 0.001f); }, "out of order"},
        {"a mark past the residual", [](std::string &s) { set_track_float(s, 5, 0, 1.0f); }, "past its residual"},
    };
    const std::string good = fixture::tiny_database();
    for (const Alteration &a : cases) {
        // A fresh copy each time, or the alterations would add up and an earlier one could hide a
        // later one.
        std::string bytes = good;
        a.change(bytes);
        std::string error;
        EXPECT_FALSE(parses(bytes, error)) << a.what;
        // A refusal alone is not enough: a file turned down for some other reason would leave the
        // intended check untested.
        EXPECT_NE(error.find(a.reason), std::string::npos) << a.what << ": " << error;
    }
}

TEST(DiphoneDatabase, OneMappingForTheProcessAndClearReasons)
{
    // The process id keeps test runs going on at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("diphone-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string good = (dir / "tiny.group").string(), cut = (dir / "cut.group").string();
    {
        const std::string bytes = fixture::tiny_database();
        std::FILE *f = std::fopen(good.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        f = std::fopen(cut.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size() / 2, f);
        std::fclose(f);
    }
    std::string error;
    const Database *a = shared_database(good, error);
    ASSERT_NE(a, nullptr) << error;
    // The same path must give the same object, not an equal one: the pointers are compared.
    EXPECT_EQ(shared_database(good, error), a);
    EXPECT_EQ(shared_database(cut, error), nullptr);
    EXPECT_NE(error.find("past the end"), std::string::npos) << error;
    EXPECT_EQ(shared_database((dir / "none").string(), error), nullptr);
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_EQ(shared_database(dir.string(), error), nullptr);
    EXPECT_EQ(error, "not a regular file");
    // The database from the first call is not read after this point.
    std::filesystem::remove_all(dir);

    // Null and empty both mean the default. Another path is returned as given, whether or not such
    // a file exists: x.group does not have to.
    EXPECT_EQ(database_path(nullptr), Default_path);
    EXPECT_EQ(database_path(""), Default_path);
    EXPECT_EQ(database_path("x.group"), "x.group");
}

TEST(DiphoneDatabase, TheInstalledDatabaseHasEveryPhoneOfTheMap)
{
    const Database *db = installed();
    if (!db)
        GTEST_SKIP() << "no " << Default_path << " (Debian package " << Package_name << ")";
    // Pins the exact count of the installed database, so a package with other contents fails here
    // first.
    EXPECT_EQ(db->size(), 1619u);
    for (const DiphonePhones &p : Diphone_phones) {
        EXPECT_TRUE(db->has_phone(p.first)) << p.first;
        // Null for an entry that stands for a single phone.
        if (p.second) {
            EXPECT_TRUE(db->has_phone(p.second)) << p.second;
        }
    }
    // Each variant is used by at least one cluster diphone of the database.
    for (const DiphonePhones &p : Diphone_phones) {
        for (const char *variant : {p.as_left, p.as_right}) {
            if (!variant) {
                continue;
            }
            bool used = false;
            // Either side counts, since a variant may stand left or right in a cluster diphone.
            for (std::size_t i = 0; i < db->size(); ++i)
                used |= (*db)[i].left == variant || (*db)[i].right == variant;
            EXPECT_TRUE(used) << variant;
        }
    }
}

// Runs the real synthesis and throws the samples away, so the plan is the one speech is made from
// and not a separate computation.
std::vector<PhonePlan> plan_of(const Database &db, std::string_view phonemes)
{
    const std::vector<int> codes = voice::codes_of(phonemes);
    std::vector<PhonePlan> plan;
    speak_phrase(db, codes.data(), static_cast<int>(codes.size()), voice::Close::Stop, {}, &plan);
    return plan;
}

// Joins the diphones with single blanks for comparison with a literal. Plan entries without a
// diphone are passed over, so they leave no double blank.
std::string diphones_of(const std::vector<PhonePlan> &plan)
{
    std::string s;
    for (const PhonePlan &p : plan)
        if (!p.diphone.empty())
            s += (s.empty() ? "" : " ") + p.diphone;
    return s;
}

// A phoneme string and the diphones expected for it, in the form diphones_of gives.
struct Fallback {
    const char *phonemes;
    const char *diphones;
};

TEST(DiphoneSpeech, MissingDiphonesFallBackToTheNearestPair)
{
    const Database *db = installed();
    if (!db)
        GTEST_SKIP() << "no " << Default_path;
    // A phrase takes one diphone more than it has phones, because a pause stands at both ends: the
    // four phones of pAArk give five. YU is one code but two phones, hence three. A fallback
    // replaces only the pair that is missing, so in NGAA the second diphone is still ng-aa.
    const std::vector<Fallback> cases = {
        {"pAArk", "pau-p p-aa aa-r r-k k-pau"},                  // all there
        {"strIYt", "pau-s s_-_t t_-_r r-iy iy-t t-pau"},          // s before t, t before r: the cluster variants
        {"prEY", "pau-p p_-_r r-ey ey-pau"},                      // p before r
        {"YU", "pau-y y-uw uw-pau"},                              // YU: two phones
        {"kYUt", "pau-k k_-_y y-uw uw-t t-pau"},                  // and y's variant after k
        {"frEHnd", "pau-f f-r r-eh eh-n n-d d-pau"},              // none after f
        {"NGAA", "pau-n ng-aa aa-pau"},                           // no pau-ng: n's
        {"AAHHt", "pau-aa aa-hh pau-t t-pau"},                    // no hh-t: the pause's
        {"s t", "pau-s s-t t-pau"},                               // a blank: no cluster across words
    };
    for (const Fallback &c : cases)
        EXPECT_EQ(diphones_of(plan_of(*db, c.phonemes)), c.diphones) << c.phonemes;
}

TEST(DiphoneSpeech, APairNoneIsNearToGoesThroughAPause)
{
    const std::string bytes = fixture::tiny_database();
    Database db;
    std::string error;
    ASSERT_TRUE(Database::parse(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), db, error));
    // The fixture has no t-s, so t runs out into a pause with t-pau, and s is listed by its own
    // way into the pause.
    EXPECT_EQ(diphones_of(plan_of(db, "AAts")), "pau-aa aa-t t-pau s-pau");
    EXPECT_EQ(diphones_of(plan_of(db, "AAnt")), "pau-aa aa-n n-pau t-pau");
    // Phones the file lacks altogether leave silence, and nothing breaks.
    EXPECT_EQ(diphones_of(plan_of(db, "OWm")), "pau-pau");
    // A word the file has no phones for must not take the rest of the phrase with it.
    EXPECT_FALSE(speak(db, "OWm AAt").empty());
}

// A function word's vowel is said without stress: shorter than the same
// vowel in a word of the same shape that is not one.
TEST(DiphoneSpeech, FunctionWordsAreUnstressed)
{
    const Database *db = installed();
    if (!db)
        GTEST_SKIP() << "no " << Default_path;
    // The length of the first "ih" in the plan, or 0 if there is none. Such a 0 on the right of
    // the comparisons below makes them fail.
    const auto vowel_ms = [&](std::string_view phonemes) {
        for (const PhonePlan &p : plan_of(*db, phonemes))
            if (p.phone == "ih")
                return p.ms;
        return 0.0;
    };
    // The pairs differ only in a final consonant of the same kind, two nasals here and two stops
    // below, so the gap of a fifth comes from the stress and not from the word's shape.
    EXPECT_LT(vowel_ms("IHn"), 0.8 * vowel_ms("IHm"));
    EXPECT_LT(vowel_ms("IHt"), 0.8 * vowel_ms("IHp"));
}

// The phoneme strings of a few ordinary sentences.
const char *const Sentences[] = {
    "DHAX kAEt sAEt AAn DHAX mAEt ",
    "plIYz kAOl mIY WHEHn yUW gEHt HHOWm ",
    "SHIY sEHlz frEHSH fIHSH AEt DHAX mAArkEHt ",
    "wIY wEHnt fAOr EY lAONG wAOk IHn DHAX pAArk ",
    "DHAX sAHn IHz SHAYnIHNG AEnd DHAX skAY IHz blUW ",
    "kAEn yUW HHEHlp mIY kAErIH DHIYz bOWksIHz ",
    "DHAX trEYn lIYvz AEt tEHn IHn DHAX mAOrnIHNG ",
    "mAY brAHDHER plEYs DHAX gIHtER vERIH wEHl ",
};

// The subtraction is done in int, so even a swing of 65535 between two samples does not overflow.
// Fewer than two samples give 0.
int largest_step(const std::vector<std::int16_t> &s)
{
    int most = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        most = std::max(most, std::abs(s[i] - s[i - 1]));
    return most;
}

// The recordings as they are (each frame's stretch of residual through its
// own filter, at the output's gain): the largest step of each, and of those
// the one that 99 % of the recordings do not pass.
int largest_step_of_the_recordings(const Database &db)
{
    std::vector<int> largest;
    for (std::size_t i = 0; i < db.size(); ++i) {
        int most = 0;
        const Diphone &d = db[i];
        // The last outputs, newest first. They start at zero for each diphone, so no recording
        // rings into the next.
        double y[Lpc_order] = {};
        double prev = 0;
        std::uint32_t frame = 0;
        for (std::uint32_t n = 0; n < d.samples; ++n) {
            // A frame holds until its mark is reached, and the last one to the end. With a first
            // mark at 100, samples 0 to 99 use frame 0 and sample 100 moves on to frame 1.
            while (frame + 1 < d.frames && Database::mark(d, frame) <= n)
                ++frame;
            double a[Lpc_order];
            Database::coefficients(d, frame, a);
            double v = Database::residual(d, n);
            for (int j = 0; j < Lpc_order; ++j)
                v += a[j] * y[j];
            // Makes room for the newest output and drops the oldest. The ranges overlap, so the
            // copy runs from the back; it must follow the sum above, which still needs the old
            // order.
            std::copy_backward(y, y + Lpc_order - 1, y + Lpc_order);
            y[0] = v;
            // Only the output is clipped. The filter's memory keeps the unclipped value, so
            // clipping does not alter later samples.
            const double out = std::clamp(v * Output_gain, -32767.0, 32767.0);
            // Before the first sample prev is no output, only its starting value.
            if (n > 0)
                most = std::max(most, static_cast<int>(std::lround(std::fabs(out - prev))));
            prev = out;
        }
        largest.push_back(most);
    }
    std::sort(largest.begin(), largest.end());
    // Multiplies before dividing, as 99 / 100 in integers is 0. For 1619 recordings the index is
    // 1602, which leaves 16 above it. Needs at least one diphone.
    return largest[largest.size() * 99 / 100];
}

TEST(DiphoneSpeech, NoStepAtAJoinIsLargerThanTheRecordingsHave)
{
    const Database *db = installed();
    if (!db)
        GTEST_SKIP() << "no " << Default_path;
    const int threshold = largest_step_of_the_recordings(*db);
    EXPECT_GT(threshold, 5000);
    for (const char *s : Sentences)
        for (voice::Close close : {voice::Close::Stop, voice::Close::Question})
            for (double pitch : {1.0, 1.3}) {
                // The three numbers are rate, pitch and volume; only the pitch varies here, as it
                // changes how the pieces are laid together.
                const std::vector<std::int16_t> speech = speak(*db, s, close, {1, pitch, 1});
                EXPECT_LE(largest_step(speech), threshold) << s << " pitch " << pitch;
            }
}

TEST(DiphoneSpeech, TheSameTextGivesTheSameSamples)
{
    const Database *db = installed();
    if (!db)
        GTEST_SKIP() << "no " << Default_path;
    for (const char *s : Sentences) {
        // Two runs in one process, so state left over from the first, or noise seeded afresh,
        // would show as a difference.
        const std::vector<std::int16_t> a = speak(*db, s), b = speak(*db, s);
        EXPECT_EQ(a, b) << s;
        // Stops the test before front() and the last index are taken from an empty vector.
        ASSERT_GT(a.size(), 1000u);
        EXPECT_EQ(a.front(), 0);
        EXPECT_EQ(a[a.size() - 1], 0);
    }
}

double rms(const std::vector<std::int16_t> &s)
{
    double sum = 0;
    for (std::int16_t x : s)
        sum += static_cast<double>(x) * x;
    // The floor of 1 turns an empty input into 0 instead of a division by zero.
    return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(s.size(), 1)));
}

TEST(DiphoneSpeech, RatePitchAndVolumeAreParameters)
{
    const Database *db = installed();
    if (!db)
        GTEST_SKIP() << "no " << Default_path;
    const char *s = Sentences[0];
    const std::vector<std::int16_t> plain = speak(*db, s);
    const std::vector<std::int16_t> fast = speak(*db, s, voice::Close::Stop, {2, 1, 1});
    const std::vector<std::int16_t> high = speak(*db, s, voice::Close::Stop, {1, 1.5, 1});
    const std::vector<std::int16_t> soft = speak(*db, s, voice::Close::Stop, {1, 1, 0.5});
    EXPECT_NEAR(static_cast<double>(fast.size()) / static_cast<double>(plain.size()), 0.5, 0.1);
    EXPECT_NEAR(static_cast<double>(high.size()) / static_cast<double>(plain.size()), 1.0, 0.02);
    // Length alone would also pass if the pitch were ignored, so the samples themselves must
    // differ.
    EXPECT_NE(high, plain);
    ASSERT_EQ(soft.size(), plain.size());
    // Volume scales the amplitude, so half the volume means half the RMS; the small tolerance
    // leaves room for rounding to whole samples.
    EXPECT_NEAR(rms(soft) / rms(plain), 0.5, 0.01);
}

} // namespace
