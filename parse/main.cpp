// textalk: English text in, phoneme strings and speech out.
#include "parse/textalk.h"

int main() { return 0; }
