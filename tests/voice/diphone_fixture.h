// A tiny diphone database made by hand, laid out byte for byte like the
// real one: every pair of a few phones but those left out, each a few
// pitch marks of pulses through a gentle one-pole filter.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fixture {

struct TinyDatabase {
    std::vector<std::string> phones{"pau", "aa", "iy", "t", "s", "n"};
    std::vector<std::string> missing{"t-s", "n-t"}; // pairs left out
    int frames = 6;
    int period = 100;   // samples between marks
    int middle = 3;
};

inline void put_float(std::string &out, float f)
{
    unsigned char b[4];
    std::memcpy(b, &f, 4); // little-endian hosts, as the file's ByteOrder 01 says
    out.append(reinterpret_cast<const char *>(b), 4);
}

inline void put_be32(std::string &out, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<char>((v >> s) & 0xff));
}

// The track, then the .snd residual, of one diphone.
inline void diphone_data(const TinyDatabase &t, std::string &track, std::string &snd, int seed)
{
    track = "EST_File Track\nDataType binary\nNumFrames " + std::to_string(t.frames) +
            "\nByteOrder 01\nNumChannels 17\nBreaksPresent true\nCommentChar ;\n\nChannel_0 lpc_0\nEST_Header_End\n";
    for (int f = 0; f < t.frames; ++f) {
        put_float(track, static_cast<float>((f + 1) * t.period) / 16000.0f);
        put_float(track, 1.0f);
        put_float(track, 1000.0f);
        for (int j = 0; j < 16; ++j)
            put_float(track, j == 0 ? 0.5f + 0.05f * static_cast<float>(seed % 5) : 0.0f);
    }
    const std::uint32_t samples = static_cast<std::uint32_t>((t.frames + 1) * t.period);
    snd = ".snd";
    put_be32(snd, 24);
    put_be32(snd, samples);
    put_be32(snd, 1);
    put_be32(snd, 16000);
    put_be32(snd, 1);
    for (std::uint32_t i = 0; i < samples; ++i) {
        // mu-law: 0xff is silence, 0x80 the largest positive value
        const bool pulse = i % static_cast<std::uint32_t>(t.period) == 0;
        snd.push_back(static_cast<char>(pulse ? 0x90 : 0xff));
    }
}

// The whole group file.
inline std::string tiny_database(const TinyDatabase &t = {})
{
    std::vector<std::string> names;
    for (const auto &a : t.phones)
        for (const auto &b : t.phones) {
            const std::string name = a + "-" + b;
            bool left_out = false;
            for (const auto &m : t.missing)
                left_out |= m == name;
            if (!left_out)
                names.push_back(name);
        }
    std::string index, data;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string track, snd;
        diphone_data(t, track, snd, static_cast<int>(i));
        const std::size_t track_at = data.size();
        data += track;
        const std::size_t snd_at = data.size();
        data += snd;
        index += names[i] + " " + std::to_string(track_at) + " " + std::to_string(snd_at) + " " +
                 std::to_string(t.middle) + "\n";
    }
    return "EST_File index\nDataType ascii\nNumEntries " + std::to_string(names.size()) +
           "\nIndexName tiny\nDataFormat grouped\nVersion 2\ntrack_file_format est_binary\n"
           "sig_file_format snd\nEST_Header_End\n" +
           index + data;
}

} // namespace fixture
