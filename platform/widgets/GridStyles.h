#pragma once

#include <QColor>
#include <QFont>

#include <optional>

// One look of grid cells; what is not set comes from the less specific style.
struct CellStyle {
    std::optional<QColor> background;
    std::optional<QColor> text;
    bool bold = false;
};

// The shared grid styles. Cells take content, then even or odd, then selection;
// read-only and indicator are there for the grids that use them.
struct GridStyles {
    QFont font;
    CellStyle content;
    CellStyle selection;
    CellStyle contentEven;
    CellStyle contentOdd;
    CellStyle contentReadOnly;
    CellStyle footer;
    CellStyle indicator;
    CellStyle header;
    CellStyle groupSummary;
    CellStyle group;
};

// The look every list grid shares: Tahoma 12 px, pale yellow rows, yellow selection with
// maroon bold text, red bold footer.
GridStyles sharedGridStyles();

// Applies the style on top of what is there.
void applyCellStyle(const CellStyle &style, QColor &background, QColor &text, bool &bold);
