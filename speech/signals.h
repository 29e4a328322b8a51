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

// While many threads write into one output file at once, so that for a
// moment it may hold the output's later parts before all of its earlier
// ones: the terminating signals are blocked in the calling thread, and so
// in every thread it starts from then on, and one thread takes them. It
// calls `leave_prefix(context)`, which must cut the file back to the start
// of the output and keep anything from growing it again, and then ends
// the process by the same signal. False, with nothing changed, when that
// thread could not be made.
bool watch_signals_while_placing(void (*leave_prefix)(void *), void *context);
// The signals as they were before the watch; one that came in the meantime
// and was not taken acts now.
void stop_watching_while_placing(void);
