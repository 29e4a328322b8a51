// The program's policy for terminating signals while the card may sound.
#pragma once

// Before the card opens: the terminating signals are blocked, so that every
// thread an audio library makes inherits that.
void hold_terminating_signals(void);
// Once the card is open: one thread takes them, has the card silenced and
// its recording completed, and ends the process by the same signal.
// 0, or the error number when that thread could not be made.
int watch_terminating_signals(void);
// When no card opened: the signals act as they did before the hold.
void release_terminating_signals(void);
