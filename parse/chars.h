// Character classes of the text scanner. Plain ASCII, independent of the
// locale: bytes 128..255 and the end-of-input value -1 belong to no class.
#pragma once

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// blank, tab, newline, vertical tab, form feed, carriage return
constexpr bool is_white(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// makeupper, for the scanner's own loops
constexpr int upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
