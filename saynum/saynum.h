// Cardinal and ordinal number words.
#pragma once

#include <cstdint>

void say_cardinal(std::int32_t value);
void say_ordinal(std::int32_t value);
