#pragma once

#include "FrxXml.h"

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

// The part of a template that the engine understands. Every element also keeps
// the node it was read from (`node`: its attributes, its unknown children and
// the places of its known ones), so that whatever lies outside this subset is
// written back unchanged. The model's lists are what a save writes: an element
// removed from them is gone, a moved one is written where it now is.
//
// `id` tells elements apart independently of their names (which templates do
// not keep unique); it is given on load and by ReportTemplate::newId().

enum class HAlign { Left, Right, Center, Block };
enum class VAlign { Top, Bottom, Center };
enum class StretchMode { None, ActualHeight, MaxHeight };
enum class FormatKind { Text, Numeric, DateTime, Boolean };
enum class ShapeKind { Rectangle, RoundRectangle, Ellipse, Triangle, Diamond, Diagonal1, Diagonal2 };

enum class ObjectKind { Memo, SysMemo, Picture, Barcode, Line, Shape, CheckBox, RichText };

enum class BandKind {
    ReportTitle, PageHeader, Header, MasterData, DetailData,
    Footer, PageFooter, ReportSummary, GroupHeader, GroupFooter,
};

enum FrameSide { FrameLeft = 1, FrameRight = 2, FrameTop = 4, FrameBottom = 8 };
enum FontStyleBit { FontBold = 1, FontItalic = 2, FontUnderline = 4, FontStrikeOut = 8 };

struct FontStyle {
    QString name = QStringLiteral("Arial");
    int height = -13;           // pixels; negative: character height, positive: cell height (read rounded)
    int style = 0;              // FontStyleBit
    QColor color = Qt::black;
};

struct FrameStyle {
    int sides = 0;              // FrameSide
    QColor color = Qt::black;
    double width = 1;
};

// Space between a memo's frame and its text, in pixels.
struct TextGap {
    double x = 2;
    double y = 1;
};

struct DisplayFormatRule {
    FormatKind kind = FormatKind::Text;
    QString format;             // Delphi style: "%2.2f", "%2.2n", "yyyy-mm-dd", "是,否"
    QString decimalSeparator = QStringLiteral(".");
};

struct ReportObject {
    quint64 id = 0;
    ObjectKind kind = ObjectKind::Memo;
    QString name;
    QRectF rect;                // 96-dpi pixels, relative to the band
    bool visible = true;

    QString text;               // memo text with [expressions]; barcode or check box text
    bool allowExpressions = true;   // false: a memo's text prints as it is, brackets included
    QString expression;         // barcode and check box value (takes precedence over dataField)
    QString dataSet;
    QString dataField;

    FontStyle font;
    FrameStyle frame;
    QColor fill;                // invalid: transparent
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    TextGap gap;
    DisplayFormatRule displayFormat;
    int rotation = 0;           // degrees: 0, 90, 180, 270
    StretchMode stretch = StretchMode::None;

    QString barType = QStringLiteral("bcCode128");
    bool showText = true;
    QByteArray picture;         // embedded picture bytes (any format Qt reads)
    bool keepAspect = true;
    bool pictureStretched = true;
    bool diagonal = false;      // line from the top-left to the bottom-right corner
    ShapeKind shape = ShapeKind::Rectangle;
    bool checked = false;
    QByteArray rtf;             // rich text object: its RTF document (read only, the node keeps it)

    FrxNode node;
};

struct ReportBand {
    quint64 id = 0;
    BandKind kind = BandKind::MasterData;
    QString name;
    double top = 0;             // design position: orders the bands
    double height = 0;
    double width = 0;
    bool visible = true;
    QString dataSet;
    bool startNewPage = false;
    bool stretched = false;
    int columns = 0;            // data bands: records across
    double columnWidth = 0;     // pixels
    double columnGap = 0;       // pixels
    int rowCount = 0;           // master data without data set: number of rows printed
    QString condition;          // group header
    bool reprintOnNewPage = false;
    QVector<ReportObject> objects;

    FrxNode node;
};

struct ReportPage {
    quint64 id = 0;
    QString name;
    bool visible = true;        // a hidden page is not printed
    double paperWidth = 210;    // millimetres
    double paperHeight = 297;
    double leftMargin = 10, rightMargin = 10, topMargin = 10, bottomMargin = 10;
    bool landscape = false;
    int columns = 0;            // page columns: data flows down, then into the next column
    double columnWidth = 0;     // millimetres
    QVector<ReportBand> bands;
    QVector<ReportObject> objects;  // outside any band: printed on every page, relative to the margins

    FrxNode node;
};

struct ReportTemplate {
    QString printer = QStringLiteral("预设");
    int copies = 1;
    QString scriptText;         // kept and written back; never run
    QVector<ReportPage> pages;

    FrxNode node;
    quint64 lastId = 0;

    quint64 newId() { return ++lastId; }

    ReportObject *findObject(const QString &name);
    const ReportObject *findObject(const QString &name) const;

    // Pages that sub-report objects show inside other pages.
    QStringList subreportPages() const;
    // Visible pages that are not the target of a sub-report print as pages of their own.
    bool printsAsPage(const ReportPage &page) const;
};

const char *bandTag(BandKind kind);
