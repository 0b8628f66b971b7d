#pragma once

#include "ReportTemplate.h"

#include <optional>

// The rules the layout puts on bands, for the designer: which bands a page may have,
// where a new one goes, and which may be deleted. Bands are stacked in `top` order;
// a data chain is header, group headers, master data, detail data, group footers, footer.

struct DataChainBands {
    std::optional<int> header;
    QVector<int> groupHeaders;
    int master = -1;
    QVector<int> details;
    QVector<int> groupFooters;
    std::optional<int> footer;
    int first() const;   // the first and last of the chain's bands (indices in top order)
    int last() const;
};

// The page's bands sorted by `top` (stable).
void sortBandsByTop(ReportPage &page);
// The chains of a page whose bands are in top order, as the layout groups them.
QVector<DataChainBands> dataChains(const ReportPage &page);
// Whether band kind is one of the bands that belong to a data band.
bool belongsToDataBand(BandKind kind);

// Where a band of `kind` goes in the page's top order, for the master data band at
// `dataBand` (an index, for the kinds that belong to one); or why it cannot be added.
struct BandPlacement {
    int index = -1;
    QString error;
};
BandPlacement placeNewBand(const ReportPage &page, BandKind kind, int dataBand);

// Empty when the band at `index` may be deleted, else why not.
QString bandDeletionError(const ReportPage &page, int index);

// Tops that stack the bands in their current order, one under the other.
void restackBands(ReportPage &page);

QString bandKindLabel(BandKind kind);   // the designer's caption, e.g. "主数据"
