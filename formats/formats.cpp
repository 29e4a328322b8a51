// The data formats: the main loop with folding, notations and records.
#include "formats/formats.h"

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/fold.h"
#include "data/lexicon.h"
#include "config/environment.h"
#include "data/records.h"
#include "parse/reader.h"
#include "parse/out_buffer.h"
#include "parse/scanner.h"
#include "parse/tokens.h"

namespace textalk {

namespace {

// ---- UTF-8 input --------------------------------------------------------

// Bytes of an incomplete UTF-8 sequence at the end of `data`: a lead byte
// among the last three whose sequence runs past the end.
std::size_t incomplete_tail(const std::string &data)
{
    const std::size_t n = data.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char c = static_cast<unsigned char>(data[n - back]);
        if (c < 0x80)
            return 0;
        if (c >= 0xC0) {
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            return length > back ? back : 0;
        }
    }
    return 0;
}

// The folding input stream: reads the descriptor as it comes (a terminal
// line is folded and passed on at once), folds each block, and keeps a
// sequence cut by the end of a block for the next. ASCII passes unchanged.
struct FoldingInput {
    int fd;
    Folder folder;
    std::string pending;  // bytes read, not yet folded
    std::string ready;    // folded bytes not yet taken
    std::size_t taken = 0;
    char block[1 << 16];

    // Folds what is pending into `ready`, but for a sequence cut short at
    // its end, unless the input has ended (then it is the bytes it is).
    void fold_pending(bool at_end)
    {
        const std::size_t keep = at_end ? 0 : incomplete_tail(pending);
        const std::string_view now(pending.data(), pending.size() - keep);
        ready.clear();
        taken = 0;
        if (Folder::is_ascii(now))
            ready.assign(now);
        else
            folder.fold(now, ready);
        pending.erase(0, now.size());
    }

    // cookie_read_function_t
    static ssize_t read(void *cookie, char *buffer, std::size_t size)
    {
        auto &in = *static_cast<FoldingInput *>(cookie);
        if (in.taken == in.ready.size() && in.pending.empty()) {
            // read straight into the stream's buffer; ASCII goes no further
            ssize_t got;
            do
                got = ::read(in.fd, buffer, size);
            while (got < 0 && errno == EINTR);
            if (got <= 0 || Folder::is_ascii(std::string_view(buffer, static_cast<std::size_t>(got))))
                return got;
            in.pending.assign(buffer, static_cast<std::size_t>(got));
            in.fold_pending(false);
        }
        while (in.taken == in.ready.size()) {
            ssize_t got;
            do
                got = ::read(in.fd, in.block, sizeof in.block);
            while (got < 0 && errno == EINTR);
            if (got < 0)
                return -1;
            if (got == 0 && in.pending.empty())
                return 0;
            in.pending.append(in.block, static_cast<std::size_t>(got));
            in.fold_pending(got == 0);
        }
        const std::size_t n = std::min(size, in.ready.size() - in.taken);
        std::memcpy(buffer, in.ready.data() + in.taken, n);
        in.taken += n;
        return static_cast<ssize_t>(n);
    }
};

// ---- records ------------------------------------------------------------

// Gathers the tokens of a piece of a line: offsets in the text the
// translator read. The tokens and their phones keep their room from one
// piece to the next.
class TokenGatherer final : public TokenObserver {
public:
    TokenGatherer(Notation notation, PhoneLayout layout) : phones_(notation, layout) {}

    std::vector<Token> tokens;  // the first `count` are this piece's
    std::size_t count = 0;

    void start() { count = 0; }

    void token_begins(TokenKind kind) override
    {
        if (count == tokens.size())
            tokens.emplace_back();
        Token &t = tokens[count++];
        t.kind = kind;
        t.begin = window_offset();
        t.end = 0;
        phones_.clear();
    }
    void token_is(TokenKind kind) override { tokens[count - 1].kind = kind; }
    void token_ends() override
    {
        Token &t = tokens[count - 1];
        t.end = window_offset();
        t.phones.assign(phones_.text());
    }
    void said(const char *string, std::size_t length) override
    {
        phones_.add(std::string_view(string, length));
    }
    void wrote(int) override {}

private:
    PhoneWriter phones_;
};

// The most bytes of a line translated at once. A longer line is written as
// records of its pieces, each cut after a token whose end the translator
// knew before it saw the piece's end, so that every token is the one the
// whole line gives (but for a token longer than a piece, which is cut).
constexpr std::size_t Piece_room = 1 << 17;
// How far past a token's last byte a handler may look before it ends.
constexpr std::size_t Look_ahead = 3;

// Appends bytes of the line being read to `piece`, until its newline
// (taken, and not kept), the end of the input or Piece_room bytes in
// all. Before it waits for more input the records written so far go out,
// so that a program that feeds one line and waits for its record gets it.
enum class PieceEnd { line, input, room };
PieceEnd read_piece(std::string &piece)
{
    for (;;) {
        const std::size_t room = Piece_room - piece.size();
        const unsigned char *next = Input.data + Input.next;
        const std::size_t held = std::min(Input.end - Input.next, room);
        if (const void *newline = held ? std::memchr(next, '\n', held) : nullptr) {
            const auto length = static_cast<std::size_t>(static_cast<const unsigned char *>(newline) - next);
            piece.append(reinterpret_cast<const char *>(next), length);
            Input.next += length + 1;
            return PieceEnd::line;
        }
        piece.append(reinterpret_cast<const char *>(next), held);
        Input.next += held;
        if (piece.size() == Piece_room)
            return PieceEnd::room;
        flush_output();
        const int c = refill_input();  // takes the first byte of the fill
        if (c == -1)
            return PieceEnd::input;
        if (c == '\n')
            return PieceEnd::line;
        piece += static_cast<char>(c);
    }
}

void write_records(const DataOptions &options, std::size_t first_line)
{
    std::unique_ptr<Folder> folder;
    if (options.utf8)
        folder = std::make_unique<Folder>();
    Folded folded;
    std::string piece, out;
    TokenGatherer gatherer(options.notation, options.format == Format::lexicon ? PhoneLayout::phones
                                                                               : PhoneLayout::words);
    LexiconEntries entries(options.utf8);  // the words met, for the lexicon
    std::size_t number = first_line;
    bool line_begun = false;  // a record of the line being read was written

    for (;;) {
        const PieceEnd ended = read_piece(piece);
        if (ended == PieceEnd::input && piece.empty() && !line_begun)
            break;
        const bool whole = ended != PieceEnd::room;  // the rest of the line
        // A piece that is not the line's last keeps for the next a UTF-8
        // sequence cut by its end.
        const std::size_t size = whole ? piece.size() : piece.size() - incomplete_tail(piece);
        const std::string_view source(piece.data(), size);
        // the translator reads the piece, folded, from memory
        const bool fold = folder && !Folder::is_ascii(source);
        if (fold)
            folder->fold(source, folded);
        const std::string_view text = fold ? std::string_view(folded.text) : source;
        gatherer.start();
        if (!text.empty()) {
            InputFromMemory memory(text.data(), text.size());
            xlate_observed(gatherer);
        }
        // Where this record ends in the text: the whole piece, or after the
        // last token the translator ended before it saw the piece's end.
        std::size_t count = gatherer.count, cut = text.size();
        if (!whole) {
            std::size_t safe = count;
            while (safe > 0 && gatherer.tokens[safe - 1].end + Look_ahead >= text.size())
                --safe;
            if (safe > 0) {
                count = safe;
                cut = gatherer.tokens[safe - 1].end;
            }
        }
        Token *const tokens = gatherer.tokens.data();
        for (Token &t : std::span(tokens, count)) {
            // a hyphen that joins two words belongs to neither
            if (t.kind == TokenKind::word && t.end > t.begin + 1 && text[t.end - 1] == '-')
                --t.end;
            if (fold) {
                const std::size_t begin = folded.from[t.begin];
                t.end = t.end > t.begin ? folded.to[t.end - 1] : begin;
                t.begin = begin;
            }
        }
        const std::size_t source_cut = fold && cut > 0 ? folded.to[cut - 1] : cut;
        const std::string_view record(piece.data(), whole ? piece.size() : source_cut);
        // A line that ends just after a piece written whole has no more to say.
        if (!(whole && line_begun && record.empty())) {
            out.clear();
            if (options.format == Format::jsonl)
                append_json_record(out, number, record, tokens, count);
            else if (options.format == Format::tsv)
                append_tsv_records(out, number, record, tokens, count);
            else
                entries.append(out, record, tokens, count);
            out_lines(out.data(), out.size());
        }
        if (whole) {
            piece.clear();
            line_begun = false;
            ++number;
            if (ended == PieceEnd::input)
                break;
        } else {
            piece.erase(0, record.size());
            line_begun = true;
        }
    }
}

Lexicon The_lexicon;

}  // namespace

bool data_options_from_environment(DataOptions &options, std::string &message)
{
    options = DataOptions();
    if (const char *v = nonempty(environment().textalk_phonemes)) {
        const auto n = notation_named(v);
        if (!n) {
            message = "Error: TEXTALK_PHONEMES must be codes, arpabet, ipa or xsampa.\n";
            return false;
        }
        options.notation = *n;
    }
    if (const char *v = nonempty(environment().textalk_format)) {
        const std::string_view f = v;
        if (f == "text")
            options.format = Format::text;
        else if (f == "jsonl")
            options.format = Format::jsonl;
        else if (f == "tsv")
            options.format = Format::tsv;
        else if (f == "lexicon")
            options.format = Format::lexicon;
        else {
            message = "Error: TEXTALK_FORMAT must be text, jsonl, tsv or lexicon.\n";
            return false;
        }
    }
    if (const char *v = nonempty(environment().textalk_input)) {
        const std::string_view i = v;
        if (i != "bytes" && i != "utf8") {
            message = "Error: TEXTALK_INPUT must be bytes or utf8.\n";
            return false;
        }
        options.utf8 = i == "utf8";
    }
    if (const char *v = nonempty(environment().textalk_punctuation)) {
        const auto p = punctuation_named(v);
        if (!p) {
            message = "Error: TEXTALK_PUNCTUATION must be all, some or none.\n";
            return false;
        }
        options.punctuation = *p;
    }
    if (const char *v = nonempty(environment().textalk_lexicon))
        options.lexicon = v;
    return true;
}

bool load_lexicon(const DataOptions &options, std::string &message)
{
    if (options.lexicon.empty())
        return true;
    std::string text;
    if (const int failed = read_lexicon_file(options.lexicon.c_str(), text)) {
        message = "Error: Cannot read lexicon " + options.lexicon + ": " + std::strerror(failed) + ".\n";
        return false;
    }
    LexiconError error;
    if (!The_lexicon.parse(text, &error)) {
        message = "Error: " + options.lexicon + ", line " + std::to_string(error.line) +
                  ": " + error.what + ".\n";
        return false;
    }
    word_lexicon = &The_lexicon;
    return true;
}

void xlate_data(const DataOptions &options, std::size_t first_line)
{
    punctuation_mode = options.punctuation;
    if (options.records()) {
        write_records(options, first_line);
        return;
    }
    std::unique_ptr<FoldingInput> folding;
    if (options.utf8) {
        folding = std::make_unique<FoldingInput>();
        folding->fd = In_file;
        input_through(FoldingInput::read, folding.get());
    }
    output_in_notation(options.notation);
    xlate_file();
    input_through(nullptr, nullptr);
}

}  // namespace textalk
