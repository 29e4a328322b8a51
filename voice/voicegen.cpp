// Writes the sample file of every phoneme code into a directory.
#include <cstdio>
#include <string>

#include "voice/voice.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: textalk-voicegen DIRECTORY\n");
        return 2;
    }
    std::string err;
    if (!voice::write_voice(argv[1], err)) {
        std::fprintf(stderr, "textalk-voicegen: %s\n", err.c_str());
        return 1;
    }
    return 0;
}
