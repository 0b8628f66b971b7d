#pragma once

#include <QRectF>
#include <QString>

#include <vector>

// One encoded barcode as bars in module units, ready to be scaled onto an item.
struct BarcodeSymbol {
    std::vector<QRectF> bars;
    double width = 0;       // modules, quiet zones included
    double height = 0;
    QString humanText;      // the text under the bars (EAN with its check digit)
    QString error;          // non-empty: nothing to draw
};

// Template bar types: bcCode128 (and A/B/C), bcCode39 (and Extended), bcCodeEAN13, bcCodeEAN8.
bool isSupportedBarType(const QString &barType);
BarcodeSymbol encodeBarcode(const QString &barType, const QString &data);
