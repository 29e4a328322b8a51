// Program-wide flags and streams, and the main loop.
#include "parse/textalk.h"

int verbose;
int debug;
int no_ultra;
FILE *In_file;
FILE *Out_file;

void xlate_file(void) {}
