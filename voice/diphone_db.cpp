// Reading the diphone database: every byte a synthesizer will touch is
// checked here once, so that the synthesizer itself never needs to.
#include "voice/diphone_db.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace voice::diphone {

namespace {

// Turns a grouped diphone file into a searchable Database and keeps one mapping for each path.
// shared_database looks for the path among the files already mapped and otherwise calls map_file,
// which maps the file and runs Database::parse over it. Parse reads the text header, then the
// index lines, then each diphone's track and residual, and last builds the sorted list that find
// searches. A Diphone points into the bytes it was read from, so they must stay mapped while the
// Database is in use. The readers mark, coefficients and residual do no range checks of their own
// and rely on parse having passed.
constexpr std::size_t Channels = 17;               // power and a1..a16
constexpr std::size_t Frame_values = Channels + 2; // time, break flag, channels
// 19 values of 4 bytes make 76 bytes a frame.
constexpr std::size_t Frame_bytes = Frame_values * 4;
constexpr std::uint32_t Most_entries = 100000;
constexpr std::uint32_t Most_frames = 100000;
constexpr std::size_t Longest_header = 4096;       // bytes of a text header
constexpr std::size_t Longest_line = 256;
// Six 32-bit words: the magic, then the five fields that read_diphone takes at offsets 4 to 20.
constexpr std::size_t Snd_header = 24;
constexpr double Largest_coefficient = 1e4;

// A text line of the file: up to the next '\n', which must come within
// Longest_line bytes and before `end`.
struct Lines {
    const unsigned char *at, *end;
    bool next(std::string_view &line)
    {
        // The newline itself counts towards Longest_line, so the longest text accepted is 255
        // characters.
        const std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(end - at), Longest_line);
        const void *nl = std::memchr(at, '\n', room);
        if (!nl)
            return false;
        const auto *stop = static_cast<const unsigned char *>(nl);
        // A view into the file's bytes without the newline; nothing is copied, so phone names
        // taken from it live as long as the bytes do.
        line = std::string_view(reinterpret_cast<const char *>(at), static_cast<std::size_t>(stop - at));
        at = stop + 1;
        return true;
    }
};

// Splits "Key Value" at its first blank; the value may be empty.
void split(std::string_view line, std::string_view &key, std::string_view &value)
{
    // Without a blank, find gives npos and substr(0, npos) takes the whole line as the key. `line`
    // is a copy, so a caller may pass the same variable as both line and value, as the index loop
    // does with `rest`.
    const std::size_t blank = line.find(' ');
    key = line.substr(0, blank);
    value = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
}

// A whole number of decimal digits alone, at most `most`.
bool number(std::string_view text, std::uint64_t most, std::uint64_t &out)
{
    // Twelve digits are at most 999999999999, which fits 64 bits, so the sum below cannot overflow
    // before it is compared with `most`.
    if (text.empty() || text.size() > 12)
        return false;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n > most)
        return false;
    out = n;
    return true;
}

// A text header: its first line, then "Key Value" lines up to
// EST_Header_End. Calls `take(key, value)`, which says whether the line is
// acceptable. Leaves `lines.at` just past the header.
template <typename Take>
bool read_header(Lines &lines, std::string_view first, Take take, std::string &error)
{
    // The header's length limit goes on a copy: `lines.end` keeps the real end of the file for the
    // index lines that follow, and `lines.at` moves only on success.
    Lines bounded = lines;
    bounded.end = lines.at + std::min<std::size_t>(static_cast<std::size_t>(lines.end - lines.at), Longest_header);
    std::string_view line;
    if (!bounded.next(line) || line != first) {
        error = "does not start with \"" + std::string(first) + "\"";
        return false;
    }
    for (;;) {
        if (!bounded.next(line)) {
            error = "has no end to its header within " + std::to_string(Longest_header) + " bytes";
            return false;
        }
        if (line == "EST_Header_End")
            break;
        std::string_view key, value;
        split(line, key, value);
        if (!take(key, value)) {
            error = "has the header line \"" + std::string(line.substr(0, 60)) + "\", which is not acceptable";
            return false;
        }
    }
    lines.at = bounded.at;
    return true;
}

float read_float(const unsigned char *p, bool big_endian)
{
    // Either way b ends up in little-endian order, which the host's float is taken to share.
    // Copying bytes also allows any alignment, which is needed because frames start wherever a
    // text header happens to end.
    unsigned char b[4];
    if (big_endian) {
        b[0] = p[3];
        b[1] = p[2];
        b[2] = p[1];
        b[3] = p[0];
    } else
        std::memcpy(b, p, 4);
    float f;
    std::memcpy(&f, b, 4);
    return f;
}

std::uint32_t read_be32(const unsigned char *p)
{
    // Each high byte is widened to unsigned 32 bits before its shift; as a plain int, a first byte
    // of 0x80 or more would be shifted into the sign bit.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// G.711 mu-law, to the 16-bit scale.
constexpr double mulaw(unsigned char byte)
{
    // The stored bits are inverted; then come a sign, a 3-bit exponent and a 4-bit mantissa. Byte
    // 0xff gives u = 0 and (0x84 << 0) - 0x84 = 0; byte 0x00 gives u = 0xff and (252 << 7) - 132 =
    // 32124, negated by the sign bit.
    const unsigned u = ~byte & 0xffu;
    const int magnitude = static_cast<int>((((u & 0x0fu) << 3) + 0x84u) << ((u >> 4) & 7u)) - 0x84;
    return (u & 0x80u) ? -magnitude : magnitude;
}

// All 256 decoded values, worked out at compile time, so that reading a residual sample is one
// lookup.
struct MulawTable {
    double value[256];
    constexpr MulawTable() : value{}
    {
        for (int i = 0; i < 256; ++i)
            value[i] = mulaw(static_cast<unsigned char>(i));
    }
};
constexpr MulawTable Mulaw;

bool phone_name(std::string_view p)
{
    // One to eight characters; a '-' is refused too, which keeps LEFT-RIGHT names unambiguous.
    if (p.empty() || p.size() > 8)
        return false;
    return std::all_of(p.begin(), p.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// One diphone's track and residual, found at their offsets past `base`.
bool read_diphone(const unsigned char *bytes, std::size_t size, std::size_t base, std::uint64_t track,
                  std::uint64_t signal, std::uint64_t middle, Diphone &d, std::string &error)
{
    // Compared against what is left after `base` rather than by adding, so a huge offset cannot
    // wrap round.
    if (track >= size - base || signal >= size - base) {
        error = "an offset lies past the end of the file";
        return false;
    }
    Lines lines{bytes + base + track, bytes + size};
    std::uint64_t frames = 0, channels = 0;
    bool binary = false, breaks = false, order = false;
    const bool header = read_header(
        lines, "EST_File Track",
        [&](std::string_view key, std::string_view value) {
            // The assignment is also the verdict: a wrong value refuses the header at once, while
            // a missing key leaves its flag false for the check after the header.
            if (key == "DataType")
                return binary = value == "binary";
            if (key == "NumFrames")
                return number(value, Most_frames, frames) && frames > 0;
            if (key == "NumChannels")
                return number(value, 64, channels);
            if (key == "BreaksPresent")
                return breaks = value == "true";
            if (key == "ByteOrder") {
                d.big_endian = value == "10";
                return order = value == "01" || value == "10";
            }
            return true; // comments, blank lines and channel names
        },
        error);
    if (!header) {
        error = "its track " + error;
        return false;
    }
    if (!binary || !breaks || !order || frames == 0 || channels != Channels) {
        error = "its track is not binary, with breaks, a byte order, 17 channels and at least one frame";
        return false;
    }
    const std::size_t track_at = static_cast<std::size_t>(lines.at - bytes);
    // At most 100000 frames of 76 bytes, so the product cannot overflow.
    if (frames * Frame_bytes > size - track_at) {
        error = "its track's frames run past the end of the file";
        return false;
    }
    d.track = lines.at;
    d.frames = static_cast<std::uint32_t>(frames);
    if (middle >= frames) {
        error = "its middle frame is not one of its frames";
        return false;
    }
    d.middle = static_cast<std::uint32_t>(middle);

    const std::size_t snd = base + static_cast<std::size_t>(signal);
    if (size - snd < Snd_header || std::memcmp(bytes + snd, ".snd", 4) != 0) {
        error = "its residual has no .snd header";
        return false;
    }
    const std::uint32_t data_at = read_be32(bytes + snd + 4), data_size = read_be32(bytes + snd + 8);
    const std::uint32_t encoding = read_be32(bytes + snd + 12), rate = read_be32(bytes + snd + 16),
                        chans = read_be32(bytes + snd + 20);
    if (encoding != 1 || rate != Database_rate || chans != 1) {
        error = "its residual is not 8-bit mu-law, 16000 per second, mono";
        return false;
    }
    // The order matters: data_at must be known to lie within the file before size - snd - data_at
    // is formed, or that subtraction could wrap. An empty residual is refused.
    if (data_at < Snd_header || data_at > size - snd || data_size == 0 || data_size > size - snd - data_at) {
        error = "its residual runs past the end of the file";
        return false;
    }
    d.residual = bytes + snd + data_at;
    d.samples = data_size;

    // Every value: finite, marks rising within the residual, coefficients
    // of a sane size (stability is the synthesizer's care).
    double last = 0;
    for (std::uint32_t f = 0; f < d.frames; ++f) {
        const unsigned char *frame = d.track + static_cast<std::size_t>(f) * Frame_bytes;
        for (std::size_t v = 0; v < Frame_values; ++v) {
            const double x = read_float(frame + 4 * v, d.big_endian);
            // Values 0 to 2 (time, break flag, power) need only be finite; the size limit starts
            // at value 3, the first coefficient.
            if (!std::isfinite(x) || (v >= 3 && std::fabs(x) > Largest_coefficient)) {
                error = "frame " + std::to_string(f) + " holds a value out of range";
                return false;
            }
        }
        const double m = Database::mark(d, f);
        // The first mark may be 0, but each later one must be strictly greater than the one
        // before, so no two marks coincide. A mark may equal the residual's length but not pass
        // it.
        if (!(m > last || (f == 0 && m >= 0)) || m > d.samples) {
            error = "frame " + std::to_string(f) + "'s pitch mark is out of order or past its residual";
            return false;
        }
        last = m;
    }
    return true;
}

// The one ordering behind sorting, duplicate detection and find; changing it in one place only
// would break the binary search.
bool name_less(const Diphone &a, const Diphone &b)
{
    return a.left != b.left ? a.left < b.left : a.right < b.right;
}

} // namespace

bool Database::parse(const unsigned char *bytes, std::size_t size, Database &result, std::string &error,
                     void (*checked)(const unsigned char *from, const unsigned char *to))
{
    // Cleared first, with the work done in `out` and moved over at the very end, so every early
    // return leaves `result` empty.
    result = Database();
    Database out;
    Lines lines{bytes, bytes + size};
    std::uint64_t entries = 0;
    bool grouped = false, ascii = false, track_format = false, sig_format = false;
    const bool header = read_header(
        lines, "EST_File index",
        [&](std::string_view key, std::string_view value) {
            if (key == "DataType")
                return ascii = value == "ascii";
            if (key == "NumEntries")
                return number(value, Most_entries, entries) && entries > 0;
            if (key == "DataFormat")
                return grouped = value == "grouped";
            if (key == "track_file_format")
                return track_format = value == "est_binary";
            if (key == "sig_file_format")
                return sig_format = value == "snd";
            // Unlike a track's header, the index header refuses keys it does not know.
            return key == "IndexName" || key == "Version";
        },
        error);
    if (!header) {
        error = "the file " + error;
        return false;
    }
    if (!grouped || !ascii || entries == 0 || !track_format || !sig_format) {
        error = "the header does not describe a grouped index of binary tracks and .snd residuals";
        return false;
    }

    struct Entry {
        std::string_view name;
        std::uint64_t track, signal, middle;
    };
    std::vector<Entry> index;
    index.reserve(static_cast<std::size_t>(entries));
    for (std::uint64_t i = 0; i < entries; ++i) {
        std::string_view line;
        if (!lines.next(line)) {
            error = "the index ends after " + std::to_string(i) + " of its " + std::to_string(entries) + " lines";
            return false;
        }
        Entry e;
        std::string_view rest;
        split(line, e.name, rest);
        std::string_view track, signal, middle;
        split(rest, track, rest);
        // Whatever follows the third blank stays in `middle`, so a fifth field, as in "a-b 10 20 3
        // 4", leaves "3 4" there and number refuses the blank. A missing field comes out empty and
        // is refused as well.
        split(rest, signal, middle);
        constexpr std::uint64_t most = 0xffffffffu;
        if (!number(track, most, e.track) || !number(signal, most, e.signal) || !number(middle, most, e.middle)) {
            error = "index line " + std::to_string(i + 1) + " is not NAME TRACK SIGNAL MIDDLE";
            return false;
        }
        index.push_back(e);
    }
    // The index's offsets count from the byte just after its last line, not from the start of the
    // file.
    const std::size_t base = static_cast<std::size_t>(lines.at - bytes);

    out.diphones_.reserve(index.size());
    constexpr std::size_t Batch = 64;
    // An empty stretch, with start and end swapped, so that the first min and max below take the
    // diphone's own bounds.
    const unsigned char *from = bytes + size, *to = bytes;
    for (const Entry &e : index) {
        Diphone d{};
        const std::size_t dash = e.name.find('-');
        // The names are stored inside the condition, and the test for npos must come first because
        // the substr calls depend on a real dash.
        if (dash == std::string_view::npos || !phone_name(d.left = e.name.substr(0, dash)) ||
            !phone_name(d.right = e.name.substr(dash + 1))) {
            error = "the diphone name \"" + std::string(e.name.substr(0, 40)) + "\" is not LEFT-RIGHT";
            return false;
        }
        if (!read_diphone(bytes, size, base, e.track, e.signal, e.middle, d, error)) {
            error = "the diphone " + std::string(e.name) + " is unusable: " + error;
            return false;
        }
        out.diphones_.push_back(d);
        from = std::min(from, std::min(d.track, d.residual));
        to = std::max(to, std::max(d.track + static_cast<std::size_t>(d.frames) * Frame_bytes, d.residual + d.samples));
        // Reports after every 64 diphones and after the last: for 150 entries, at 64, 128 and 150.
        // The stretch runs from the lowest to the highest byte and may take in bytes of other
        // diphones, so the callback must not make them unreadable.
        if (checked && (out.diphones_.size() % Batch == 0 || out.diphones_.size() == index.size())) {
            checked(from, to);
            from = bytes + size;
            to = bytes;
        }
    }

    // Only these indexes are sorted; diphones_ keeps the order of the file, which is what
    // operator[] and size walk.
    out.by_name_.resize(out.diphones_.size());
    for (std::uint32_t i = 0; i < out.by_name_.size(); ++i)
        out.by_name_[i] = i;
    const auto &all = out.diphones_;
    std::sort(out.by_name_.begin(), out.by_name_.end(),
              [&](std::uint32_t a, std::uint32_t b) { return name_less(all[a], all[b]); });
    for (std::size_t i = 1; i < out.by_name_.size(); ++i) {
        const Diphone &a = all[out.by_name_[i - 1]], &b = all[out.by_name_[i]];
        // After sorting, neighbours can only be less or equal, so "not less" means the same name
        // twice, which would leave find with two candidates.
        if (!name_less(a, b)) {
            error = "the diphone " + std::string(a.left) + "-" + std::string(a.right) + " is listed twice";
            return false;
        }
    }
    result = std::move(out);
    return true;
}

const Diphone *Database::find(std::string_view left, std::string_view right) const
{
    Diphone key{};
    key.left = left;
    key.right = right;
    // Gives the first entry not less than the key, which may be a different diphone or the end,
    // hence the comparison that follows.
    const auto it = std::lower_bound(by_name_.begin(), by_name_.end(), key,
                                     [&](std::uint32_t i, const Diphone &k) { return name_less(diphones_[i], k); });
    if (it == by_name_.end() || diphones_[*it].left != left || diphones_[*it].right != right)
        return nullptr;
    return &diphones_[*it];
}

bool Database::has_phone(std::string_view phone) const
{
    const auto it = std::lower_bound(by_name_.begin(), by_name_.end(), phone,
                                     [&](std::uint32_t i, std::string_view p) { return diphones_[i].left < p; });
    return it != by_name_.end() && diphones_[*it].left == phone;
}

double Database::mark(const Diphone &d, std::uint32_t frame)
{
    // The frame's first value is its time in seconds: 0.01 becomes sample 160.
    return read_float(d.track + static_cast<std::size_t>(frame) * Frame_bytes, d.big_endian) * Database_rate;
}

void Database::coefficients(const Diphone &d, std::uint32_t frame, double a[Lpc_order])
{
    // Skips the time, the break flag and the power.
    const unsigned char *values = d.track + static_cast<std::size_t>(frame) * Frame_bytes + 3 * 4;
    for (int j = 0; j < Lpc_order; ++j)
        a[j] = read_float(values + 4 * j, d.big_endian);
}

double Database::residual(const Diphone &d, std::uint32_t i)
{
    // `i` must be below d.samples.
    return Mulaw.value[d.residual[i]];
}

namespace {

// The whole pages inside [from, to) of a private read-only mapping, which
// are read again from the file when next touched.
void let_pages_go(const unsigned char *from, const unsigned char *to)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Rounds the start up and the end down, leaving alone the edge pages shared with neighbouring
    // bytes. With 4096-byte pages, 5000 to 20000 drops 8192 to 16384, while 5000 to 6000 gives b
    // below a and drops nothing.
    const std::uintptr_t a = (reinterpret_cast<std::uintptr_t>(from) + page - 1) / page * page;
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(to) / page * page;
    if (b > a)
        madvise(reinterpret_cast<void *>(a), b - a, MADV_DONTNEED);
}

// A mapped, checked file, kept until the process ends.
struct Mapped {
    std::string path;
    const unsigned char *bytes = nullptr;
    std::size_t size = 0;
    // Points into `bytes`, so the mapping has to outlive it.
    Database database;
};

bool map_file(const std::string &path, Mapped &m, std::string &error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        close(fd);
        return false;
    }
    // mmap refuses a length of zero, so an empty file gets its own message here.
    if (st.st_size == 0) {
        error = "the file is empty";
        close(fd);
        return false;
    }
    m.size = static_cast<std::size_t>(st.st_size);
    void *p = mmap(nullptr, m.size, PROT_READ, MAP_PRIVATE, fd, 0);
    // Saved before close, which may change errno. The mapping itself stays valid once the
    // descriptor is closed.
    const int map_error = errno;
    close(fd);
    if (p == MAP_FAILED) {
        error = std::strerror(map_error);
        return false;
    }
    m.bytes = static_cast<const unsigned char *>(p);
    // The checks read every page once; only the pages speech uses come back.
    if (!Database::parse(m.bytes, m.size, m.database, error, let_pages_go)) {
        munmap(p, m.size);
        return false;
    }
    return true;
}

} // namespace

void Database::let_go() const
{
    // Null for a Database that came straight from parse, whose bytes may be ordinary memory that
    // would lose its contents.
    if (mapped_)
        let_pages_go(mapped_, mapped_ + mapped_size_);
}

const Database *shared_database(const std::string &path, std::string &error)
{
    static std::mutex lock;
    // Held through pointers so that a Database keeps its address when the vector grows; callers
    // hold on to that address.
    static std::vector<std::unique_ptr<Mapped>> mapped;
    // Held during mapping and checking too, so two threads asking for the same new path cannot map
    // it twice; the second waits and finds the first one's result.
    std::lock_guard<std::mutex> hold(lock);
    for (const auto &m : mapped)
        if (m->path == path)
            return &m->database;
    auto m = std::make_unique<Mapped>();
    m->path = path;
    if (!map_file(path, *m, error))
        return nullptr;
    // Set only after parse, which replaces the whole Database and would wipe them.
    m->database.mapped_ = m->bytes;
    m->database.mapped_size_ = m->size;
    mapped.push_back(std::move(m));
    return &mapped.back()->database;
}

} // namespace voice::diphone
