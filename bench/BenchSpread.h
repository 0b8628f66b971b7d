#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// The least, middle and greatest of a bench's turns.
struct Spread {
    double min = 0, median = 0, max = 0;
};

// An even number of turns has two middle ones: their mean, so that neither order of two
// alternating sides is favoured.
inline Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    const double median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return {values.front(), median, values.back()};
}

// Turn by turn, measured over its anchor, so that a change in the machine's speed between turns
// falls on both sides of each ratio alike.
inline std::vector<double> ratiosOf(const std::vector<double> &measured, const std::vector<double> &anchor)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(measured.size(), anchor.size()); ++i)
        ratios.push_back(measured[i] / anchor[i]);
    return ratios;
}
