#pragma once

#include <cstdint>

// Splits a total of seconds into whole hours, the minutes left after the
// hours and the seconds left after the minutes. Every 32-bit total is valid;
// for a negative total every non-zero part is negative, and always
// h * 3600 + m * 60 + s == tt.
void funseg(std::int32_t tt, std::int32_t& h, std::int32_t& m, std::int32_t& s);
