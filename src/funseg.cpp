#include "funseg.h"

void funseg(std::int32_t tt, std::int32_t& h, std::int32_t& m, std::int32_t& s)
{
    // C++ division truncates toward zero and the remainder takes the sign of
    // the dividend, so the parts never mix signs; no divisor is -1, so even
    // the most negative total cannot overflow.
    h = tt / 3600;
    const std::int32_t r = tt % 3600;
    m = r / 60;
    s = r % 60;
}
