/*
 * Turns a template bar type and its data into vector bars through the zint library. The bar type
 * is mapped to a zint symbology, and the data is checked for being empty and for EAN length. The
 * encoded symbol's rectangles, width, bar height and human-readable text are then copied into a
 * BarcodeSymbol, or an error message is set instead.
 */
#include "Barcode.h"

#include "ReportMessages.h"

#include <zint.h>

#include <memory>

namespace {

struct ZintDeleter {
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};

// Bar types compare case-insensitively; every bcCode128 variant maps to the same Code 128
// symbology, and 0 means unsupported.
int symbologyFor(const QString &barType, const QString &data)
{
    const QString t = barType.toLower();
    if (t.startsWith(QLatin1String("bccode128")))
        return BARCODE_CODE128;
    if (t == QLatin1String("bccode39"))
        return BARCODE_CODE39;
    if (t == QLatin1String("bccode39extended"))
        return BARCODE_EXCODE39;
    // Seven or twelve digits get their check digit; eight or thirteen must carry a correct one.
    if (t == QLatin1String("bccodeean13"))
        return data.size() == 13 ? BARCODE_EANX_CHK : BARCODE_EANX;
    if (t == QLatin1String("bccodeean8"))
        return data.size() == 8 ? BARCODE_EANX_CHK : BARCODE_EANX;
    return 0;
}

bool lengthFits(const QString &barType, const QString &data)
{
    const QString t = barType.toLower();
    if (t == QLatin1String("bccodeean13"))
        return data.size() == 12 || data.size() == 13;
    if (t == QLatin1String("bccodeean8"))
        return data.size() == 7 || data.size() == 8;
    return true;
}

} // namespace

bool isSupportedBarType(const QString &barType)
{
    // Empty data still maps both EAN types to a nonzero symbology, so the type alone decides
    // support.
    return symbologyFor(barType, QString()) != 0;
}

BarcodeSymbol encodeBarcode(const QString &barType, const QString &data)
{
    BarcodeSymbol out;
    const int symbology = symbologyFor(barType, data);
    if (symbology == 0) {
        out.error = reportMessage(ReportMessage::UnsupportedBarType).arg(barType);
        return out;
    }
    if (data.isEmpty()) {
        out.error = reportMessage(ReportMessage::NoBarcodeData);
        return out;
    }
    // This check comes after the symbology is chosen, so a 12-digit EAN-13 reaches zint as plain
    // EAN and gets its check digit, while a 13-digit one has its digit verified.
    if (!lengthFits(barType, data)) {
        out.error = reportMessage(ReportMessage::BarcodeDigits).arg(barType);
        return out;
    }
    // The deleter frees the zint symbol on every return path below.
    std::unique_ptr<zint_symbol, ZintDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        out.error = reportMessage(ReportMessage::OutOfMemory);
        return out;
    }
    symbol->symbology = symbology;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 1;
    symbol->output_options |= BARCODE_QUIET_ZONES;   // readers need the margins on both sides
    const QByteArray bytes = data.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(symbol.get(), reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                     int(bytes.size()), 0);
    // Only results at ZINT_ERROR or above are refused; lower return codes, which are warnings,
    // still draw.
    if (rc >= ZINT_ERROR || !symbol->vector) {
        out.error = reportMessage(ReportMessage::BarcodeNotEncoded).arg(barType);   // zint says why in English
        return out;
    }
    const zint_vector *v = symbol->vector;
    double barsBottom = 0;
    for (const zint_vector_rect *r = v->rectangles; r; r = r->next) {
        out.bars.emplace_back(r->x, r->y, r->width, r->height);
        // Height is taken from the lowest bar edge, so any space zint sets aside for its own text
        // is not counted.
        barsBottom = qMax(barsBottom, double(r->y + r->height));
    }
    out.width = v->width;
    out.height = barsBottom;   // the text is drawn by the painter in the item's font
    out.humanText = QString::fromUtf8(reinterpret_cast<const char *>(symbol->text));
    return out;
}
