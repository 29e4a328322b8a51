// Writes the web module's folding table: every code point's ASCII form by
// ICU's Latin-ASCII transliteration, as the program folds it, in runs of
// code points that fold alike.
//   fold_table_gen OUT.cpp
#include <unicode/translit.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "data/fold_icu.h"

namespace {

// `s` as a C++ string literal's contents.
std::string quoted(const std::string &s)
{
    std::string out;
    for (const char c : s) {
        if (c == '"' || c == '\\' || c == '?')  // (no trigraphs)
            out += '\\';
        if (c < 0x20 || c == 0x7f) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
            out += octal;
        } else
            out += c;
    }
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fold_table_gen OUT.cpp\n");
        return 2;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> latin_ascii(
        icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "fold_table_gen: ICU has no Latin-ASCII transliterator: %s\n", u_errorName(status));
        return 1;
    }
    // Each distinct form once in the pool; a run starts wherever the form
    // changes (the surrogates, which are never read, go with their
    // neighbours' run).
    std::string pool;
    std::map<std::string, std::size_t> offsets;
    std::string runs;
    std::string last;
    std::size_t count = 0;
    for (UChar32 c = 0x80; c <= 0x10ffff; ++c) {
        if (c >= 0xd800 && c <= 0xdfff)
            continue;
        std::string form = textalk::ascii_form(*latin_ascii, c);
        if (count && form == last)
            continue;
        auto [at, added] = offsets.emplace(form, pool.size());
        if (added)
            pool += form;
        char run[64];
        std::snprintf(run, sizeof run, "    {0x%x, %zu, %zu},\n", static_cast<unsigned>(c), at->second, form.size());
        runs += run;
        last = std::move(form);
        ++count;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << "// Made at build time by web/fold_table_gen from ICU " U_ICU_VERSION "'s Latin-ASCII\n"
           "// transliterator: each run of code points from `first` to the next\n"
           "// run's folds to Forms[offset, offset + length).\n"
           "#include \"web/fold_table.h\"\n\n"
           "namespace textalk::fold_table {\n\n"
           "const char Forms[] = \""
        << quoted(pool) << "\";\n\nconst Run Runs[] = {\n"
        << runs << "};\n\nconst std::size_t Run_count = " << count << ";\n\n}  // namespace textalk::fold_table\n";
    if (pool.size() > 0xffff) {
        std::fprintf(stderr, "fold_table_gen: %zu bytes of forms do not fit the table's offsets\n", pool.size());
        return 1;
    }
    out.close();
    if (!out) {
        std::fprintf(stderr, "fold_table_gen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
