// Draws the file-type icons of the attachment browser into a folder: one PNG per type, named
// by the type with its dot (".pdf.png"), and the fallback ".new.png".

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// type keeps its leading dot; it is the file-name stem, and without the dot it is the label.
// colour is ARGB with full alpha.
struct FileKind {
    const char *type;
    QRgb colour;
};

// Files are written in this order. ".new" is the fallback and is labelled "FILE".
const FileKind Kinds[] = {
    {".pdf", 0xffd0342c},  {".doc", 0xff2b579a},  {".docx", 0xff2b579a}, {".rtf", 0xff3b6fb6},
    {".txt", 0xff6b7280},  {".htm", 0xffe8712a},  {".html", 0xffe8712a}, {".xls", 0xff217346},
    {".xlsx", 0xff217346}, {".csv", 0xff2f8f5b},  {".ppt", 0xffc4462b},  {".pptx", 0xffc4462b},
    {".zip", 0xff8a6d3b},  {".rar", 0xff7a4f9a},  {".7z", 0xff5d5d5d},   {".xml", 0xff0f7c8c},
    {".mp3", 0xff9b3fa8},  {".mp4", 0xff3f51b5},  {".avi", 0xff3f51b5},  {".dwg", 0xffb5651d},
    {".new", 0xff8c96a3},
};

QImage drawIcon(const FileKind &kind)
{
    // The icon is 256 pixels square on a transparent background: a page with a folded top-right
    // corner, four grey text lines, and a coloured label band.
    constexpr int Side = 256;
    QImage image(Side, Side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The page spans x 52–204 and y 20–236.
    const QRectF page(52, 20, 152, 216);
    const qreal fold = 44;
    QPainterPath sheet;
    sheet.moveTo(page.left(), page.top());
    // The top edge stops 44 pixels short of the right edge and cuts down diagonally to make the
    // fold.
    sheet.lineTo(page.right() - fold, page.top());
    sheet.lineTo(page.right(), page.top() + fold);
    sheet.lineTo(page.right(), page.bottom());
    sheet.lineTo(page.left(), page.bottom());
    sheet.closeSubpath();
    p.setPen(QPen(QColor(0xc9, 0xd1, 0xdb), 3));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    QPainterPath corner;
    // The fold triangle is drawn over the page and keeps the page's outline pen.
    corner.moveTo(page.right() - fold, page.top());
    corner.lineTo(page.right() - fold, page.top() + fold);
    corner.lineTo(page.right(), page.top() + fold);
    corner.closeSubpath();
    p.setBrush(QColor(0xe3, 0xe8, 0xee));
    p.drawPath(corner);
    p.setPen(QPen(QColor(0xd8, 0xde, 0xe6), 6, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(page.left() + 24, 86 + i * 20), QPointF(page.right() - 24, 86 + i * 20));
    // The band runs from x 36 to 220, 16 pixels past the page on each side, and from y 160 to 216.
    const QRectF band(page.left() - 16, 160, page.width() + 32, 56);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kind.colour));
    p.drawRoundedRect(band, 8, 8);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(34);
    p.setFont(font);
    p.setPen(Qt::white);
    // The dot is dropped: ".docx" gives "DOCX".
    const QString label = QString::fromLatin1(kind.type).mid(1).toUpper();
    p.drawText(band, Qt::AlignCenter, label == QLatin1String("NEW") ? QStringLiteral("FILE") : label);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform must be set before QGuiApplication exists, so the tool runs without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: filetype_icons FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // A folder that cannot be created ends the run with 1, before any file is written.
    if (!QDir().mkpath(folder.path()))
        return 1;
    for (const FileKind &kind : Kinds) {
        // ".pdf" gives ".pdf.png" in the folder.
        const QString path = folder.filePath(QString::fromLatin1(kind.type) + QStringLiteral(".png"));
        // The first file that cannot be written stops the run; icons that come later are not
        // written.
        if (!drawIcon(kind).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
