#include "saynum/saynum.h"
void say_cardinal(std::int32_t) {}
void say_ordinal(std::int32_t) {}
