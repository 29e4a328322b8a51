#include "english/english.h"
const char Anything[] = "";
const char Nothing[] = " ";
const char Silent[] = "";
const char Pause[] = " ";
static const Rule end_only[] = {{Anything, nullptr, Anything, Silent}};
const Rule *const Rules[27] = {end_only, end_only, end_only, end_only, end_only, end_only, end_only,
                               end_only, end_only, end_only, end_only, end_only, end_only, end_only,
                               end_only, end_only, end_only, end_only, end_only, end_only, end_only,
                               end_only, end_only, end_only, end_only, end_only, end_only};
