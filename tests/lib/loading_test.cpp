// What a use of the library loads, read from the dynamic linker's log: a
// call loads a module, and the libraries behind it, only when it needs it;
// translating and rendering load no audio library and no ICU.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> folding = {"textalk-fold.so", "libicuuc.so"};
const std::vector<std::string> audio = {"textalk-device.so", "textalk-wavfile.so", "libportaudio.so",
                                        "libsndfile.so", "libsoxr.so", "libasound.so"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct LoadCase {
    const char *name;
    const char *call;  // for the program `calls`
    const char *text;
    std::vector<std::string> loaded, not_loaded;  // modules and libraries
};

void PrintTo(const LoadCase &c, std::ostream *os) { *os << c.name; }

// The log of `calls` making `c`'s call with the library found in `library`
// (empty: the build's, by the program's own path); `said` gets what it wrote.
std::string loader_log(const support::ScratchDir &dir, const LoadCase &c, const fs::path &library,
                       std::string &said)
{
    for (const auto &entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().starts_with("ld."))
            fs::remove(entry.path());
    support::Launch launch;
    launch.args = {c.call, c.text};
    launch.stdin_file = "/dev/null";
    launch.env = {{"TEXTALK_VOICE", TEXTALK_TEST_VOICE},
                  {"LD_DEBUG", "libs"},
                  {"LD_DEBUG_OUTPUT", (dir / "ld").string()}};
    if (!library.empty())
        launch.env.push_back({"LD_LIBRARY_PATH", library.string()});
#ifdef TEXTALK_LSAN_SUPPRESSIONS
    // what the sound system's plugins keep (sanitizer_options.cpp)
    const char *asan = std::getenv("ASAN_OPTIONS");
    launch.env.push_back({"ASAN_OPTIONS", std::string(asan ? asan : "") + ":fast_unwind_on_malloc=0"});
    launch.env.push_back({"LSAN_OPTIONS", "suppressions=" TEXTALK_LSAN_SUPPRESSIONS ":print_suppressions=0"});
#endif
    const support::Result r = support::run(TEXTALK_TEST_CALLS, launch);
    EXPECT_EQ(r.status, 0) << r.err;
    said = r.out;
    std::string log;
    for (const auto &entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().starts_with("ld."))
            log += support::slurp(entry.path());
    EXPECT_NE(log.find("calling init:"), std::string::npos) << "the dynamic linker wrote no log";
    return log;
}

bool loaded(const std::string &log, const std::string &name, const fs::path &modules)
{
    if (name.starts_with("textalk-"))
        return log.find("calling init: " + (modules / name).string()) != std::string::npos;
    return log.find("find library=" + name) != std::string::npos;
}

class LibraryLoading : public testing::TestWithParam<LoadCase> {};

TEST_P(LibraryLoading, OnlyWhatTheCallNeeds)
{
    const LoadCase &c = GetParam();
    support::ScratchDir dir;
    std::string said;
    const std::string log = loader_log(dir, c, {}, said);
    const fs::path modules = fs::path(TEXTALK_TEST_LIBRARY).parent_path();
    for (const std::string &name : c.loaded)
        EXPECT_TRUE(loaded(log, name, modules)) << name;
    for (const std::string &name : c.not_loaded)
        EXPECT_EQ(log.find(name), std::string::npos) << name;
    if (std::string(c.call) != "speak") {
        EXPECT_TRUE(said.ends_with("\nno error\n")) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Library, LibraryLoading,
    testing::Values(LoadCase{"translate", "translate", "Dr. Smith paid $3.50.", {}, folding + audio},
                    LoadCase{"translate_ascii_as_utf8", "utf8", "Dr. Smith paid $3.50.", {}, folding + audio},
                    LoadCase{"render", "render", "Dr. Smith paid $3.50.", {}, folding + audio},
                    LoadCase{"fold", "utf8", "caf\xc3\xa9 \xe2\x80\x93 na\xc3\xafve", folding, audio},
                    // (the sound system's own plugins may load ICU and libsndfile)
                    LoadCase{"speak", "speak", "hello", {"textalk-device.so", "libportaudio.so"},
                             {"textalk-fold.so", "textalk-wavfile.so"}}),
    [](const testing::TestParamInfo<LoadCase> &param_info) { return std::string(param_info.param.name); });

// Installed, the library finds its modules in the folder textalk/ beside it,
// wherever the prefix lies, and folds as in the build tree.
TEST(LibraryLoading, FromTheInstalledModuleFolder)
{
    support::ScratchDir dir;
    const fs::path lib = dir / "prefix" / "lib";
    fs::create_directories(lib / "textalk");
    fs::copy_file(TEXTALK_TEST_LIBRARY, lib / fs::path(TEXTALK_TEST_LIBRARY).filename());
    for (const std::string &module : support::module_files)
        fs::copy_file(fs::path(TEXTALK_TEST_LIBRARY).parent_path() / module, lib / "textalk" / module);
    const LoadCase fold{"fold", "utf8", "caf\xc3\xa9 na\xc3\xafve", {}, {}};
    std::string folded, unfolded;
    EXPECT_TRUE(loaded(loader_log(dir, fold, lib, folded), "textalk-fold.so", lib / "textalk"));
    EXPECT_TRUE(folded.ends_with("\nno error\n")) << folded;

    // without its module, what is not ASCII is kept as it stands, as when
    // ICU cannot make its transliterator
    fs::remove(lib / "textalk" / "textalk-fold.so");
    EXPECT_EQ(loader_log(dir, fold, lib, unfolded).find("textalk-fold.so"), std::string::npos);
    EXPECT_TRUE(unfolded.ends_with("\nno error\n")) << unfolded;
    EXPECT_NE(unfolded, folded);
}

}  // namespace
