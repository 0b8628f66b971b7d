#include "Clt_PicFileDoc.h"

#include "DocumentText.h"

#include <QTextBrowser>

namespace {

// A document never reaches outside itself: no pictures, style sheets or links are loaded.
class ClosedTextBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

} // namespace

TFrm_Clt_PicFileDoc::TFrm_Clt_PicFileDoc(MemTable &rows, QWidget *owner)
    : AttachmentFileViewer(rows, QStringLiteral("浏览word、rtf、txt、htm、html文件"), owner)
{
    setObjectName(QStringLiteral("Frm_Clt_PicFileDoc"));
    auto *browser = new ClosedTextBrowser(this);
    browser->setObjectName(QStringLiteral("dxRichEditControl1"));
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    dxRichEditControl1 = browser;
    SetViewerControl(browser);
}

void TFrm_Clt_PicFileDoc::ClearViewer()
{
    dxRichEditControl1->clear();
}

bool TFrm_Clt_PicFileDoc::LoadContent(const QByteArray &bytes, const QString &fileType)
{
    const QString type = fileType.toUpper();
    if (type == QLatin1String(".TXT")) {
        dxRichEditControl1->setPlainText(DecodeTextFile(bytes));
    } else if (type == QLatin1String(".HTM") || type == QLatin1String(".HTML")) {
        dxRichEditControl1->setHtml(DecodeHtmlFile(bytes));
    } else if (type == QLatin1String(".DOCX")) {
        const std::optional<QString> html = DocxToHtml(bytes);
        if (!html)
            return false;
        dxRichEditControl1->setHtml(*html);
    } else if (type == QLatin1String(".RTF")) {
        const std::optional<QString> text = RtfToText(bytes);
        if (!text)
            return false;
        dxRichEditControl1->setPlainText(*text);
    } else {
        return false;
    }
    dxRichEditControl1->moveCursor(QTextCursor::Start);
    return true;
}
