#pragma once

#include <cstddef>
#include <string_view>

// The number written by count decimal digits at text[at]; -1 when the text is too short or one
// of them is not a digit. Both ends of the wire read their stored dates and times with it, the
// client once for each part of every date cell of a load (hence inline).
inline int digitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}
