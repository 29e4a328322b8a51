#include "recorder.h"

#include "parse/textalk.h"

static Strings recorded;

static void record(const char *string)
{
    recorded.emplace_back(string);
}

void Recorder::SetUp()
{
    no_ultra = 1;
    verbose = 0;
    recorded.clear();
    outstring_tap = record;
}

void Recorder::TearDown()
{
    outstring_tap = nullptr;
}

Strings Recorder::take()
{
    Strings taken;
    taken.swap(recorded);
    return taken;
}
