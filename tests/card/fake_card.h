// The fake card of tests/card/fake_card.cpp.
#pragma once

// True: heard as it renders, like a sound device; false: records into a file.
extern bool fake_card_realtime;
// What the program gave card_on_recorded.
extern void (*fake_card_recorded)(void);
