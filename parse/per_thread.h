// Every thread has translator state of its own: the window, the buffers,
// the flags, the card. In the program, what the scanner touches at every
// character is reached without a call into the C library (HOT_TLS); the
// shared library, which may be loaded late, reaches all of it the general
// way.
#pragma once

#ifdef TEXTALK_SHARED_LIBRARY
#define HOT_TLS
#else
#define HOT_TLS [[gnu::tls_model("initial-exec")]]
#endif
