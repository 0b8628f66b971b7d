#pragma once

#include <cstddef>
#include <string_view>

// The number written by count decimal digits at text[at]; -1 when the text is too short or one
// of them is not a digit. Both ends of the wire read their stored dates and times with it.
int digitsAt(std::string_view text, std::size_t at, std::size_t count);
