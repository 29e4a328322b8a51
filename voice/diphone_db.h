// The diphone database: a grouped file of LPC tracks and mu-law residuals,
// mapped read-only and checked from end to end before anything reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace voice::diphone {

// Where the database is read from when TEXTALK_DIPHONES is unset or empty,
// and the Debian package that installs it there.
inline constexpr char Default_path[] = "/usr/share/festival/voices/english/kal_diphone/group/kallpc16k.group";
inline constexpr char Package_name[] = "festvox-kallpc16k";

constexpr int Lpc_order = 16;        // LPC coefficients a frame
constexpr int Database_rate = 16000; // samples per second of every residual

// One recorded diphone, pointing into the checked bytes.
struct Diphone {
    std::string_view left, right; // the two phones, as named in the file
    std::uint32_t frames;         // pitch marks, at least 1
    std::uint32_t middle;         // the frame at the boundary between the phones
    std::uint32_t samples;        // residual length
    const unsigned char *track;   // frames x 19 float32
    const unsigned char *residual; // mu-law bytes
    bool big_endian;
};

class Database {
public:
    // Checks `bytes` (which must outlive the result) as a whole: header,
    // index, every offset and size, every track and residual header and
    // every value a reader takes. False with the reason in `error`, and
    // `result` empty.
    // `checked`, when given, is told of stretches of bytes as their checks
    // end, for a caller that lets the pages go until they are used.
    static bool parse(const unsigned char *bytes, std::size_t size, Database &result, std::string &error,
                      void (*checked)(const unsigned char *from, const unsigned char *to) = nullptr);

    std::size_t size() const { return diphones_.size(); }
    const Diphone &operator[](std::size_t i) const { return diphones_[i]; }
    // The diphone left-right, or null.
    const Diphone *find(std::string_view left, std::string_view right) const;
    // True when the database names this phone on either side of a diphone.
    bool has_phone(std::string_view phone) const;

    // A frame's values: its pitch mark in samples from the start of the
    // residual, and its 16 coefficients a1..a16 (y[n] = e[n] + sum a_j y[n-j]).
    static double mark(const Diphone &d, std::uint32_t frame);
    static void coefficients(const Diphone &d, std::uint32_t frame, double a[Lpc_order]);
    // The residual sample, decoded from mu-law, at full 16-bit scale.
    static double residual(const Diphone &d, std::uint32_t i);

    // Lets the pages of a mapped file go: they are read again from the file
    // as they are used, so that memory holds no more of it than a phrase
    // needs. Nothing for bytes that are not a mapping of ours.
    void let_go() const;

private:
    friend const Database *shared_database(const std::string &path, std::string &error);
    const unsigned char *mapped_ = nullptr;
    std::size_t mapped_size_ = 0;
    std::vector<Diphone> diphones_;
    std::vector<std::uint32_t> by_name_; // indexes sorted by left, then right
};

// The database at `path`, mapped once for the whole process and shared by
// every caller (thread-safe); null with the reason in `error` when it cannot
// be opened or is refused. A refused file is tried again on the next call.
const Database *shared_database(const std::string &path, std::string &error);

} // namespace voice::diphone
