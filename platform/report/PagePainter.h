#pragma once

#include "PreparedReport.h"

class QPainter;

// Draws one page: `scale` device units per 96-dpi pixel (screen zoom, printer or
// image resolution / 96). The painter's origin is the page's top-left corner.
void paintPage(QPainter &painter, const PreparedPage &page, double scale);

// Draws one item in the painter's current coordinates (96-dpi pixels).
void paintItem(QPainter &painter, const PlacedItem &item);
