#pragma once

#include <algorithm>
#include <vector>

// The least, middle and greatest of a bench's turns.
struct Spread {
    double min = 0, median = 0, max = 0;
};

inline Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}
