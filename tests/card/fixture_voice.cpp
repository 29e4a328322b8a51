// Writes the test voice into a directory, for the device test and the
// rendering benchmark when the generated voice is not at hand.
#include <cstdio>

#include "fixture.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: card_fixture_voice DIR\n");
        return 2;
    }
    fixture::write_voice(argv[1]);
    return 0;
}
