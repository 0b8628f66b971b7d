/*
 * Builds the fixed set of shared cell looks and lays one look over colours already chosen. Callers
 * start from palette colours and apply looks from the general to the specific.
 */
#include "GridStyles.h"

#include "ChineseFont.h"

namespace {
// The standard system colours the styles name.
const QColor infoBackground(255, 255, 225);
const QColor windowText(0, 0, 0);
const QColor window(255, 255, 255);
const QColor buttonHighlight(255, 255, 255);
}

GridStyles sharedGridStyles() {
    GridStyles s;
    s.font = WithChineseFallback(QFont(QStringLiteral("Tahoma")));
    s.font.setPixelSize(12);
    s.content = {infoBackground, windowText, false};
    s.selection = {QColor(255, 255, 0), QColor(128, 0, 0), true};
    s.contentEven = {std::nullopt, windowText, false};
    s.contentOdd = {infoBackground, windowText, false};
    s.contentReadOnly = {std::nullopt, QColor(128, 128, 128), false};
    s.footer = {window, QColor(255, 0, 0), true};
    s.indicator = {buttonHighlight, windowText, true};
    s.header = {std::nullopt, windowText, false};
    s.groupSummary = {QColor(255, 255, 128), QColor(255, 0, 255), true};
    s.group = {window, QColor(0, 0, 255), true};
    return s;
}

void applyCellStyle(const CellStyle &style, QColor &background, QColor &text, bool &bold) {
    if (style.background)
        background = *style.background;
    if (style.text)
        text = *style.text;
    // Bold only accumulates: a later look can turn it on but never off, while any colour a look
    // sets replaces the earlier one.
    bold = bold || style.bold;
}
