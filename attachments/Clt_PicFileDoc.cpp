#include "Clt_PicFileDoc.h"

#include "DocumentText.h"

#include <QPointer>
#include <QTextBrowser>

namespace {

// A document never reaches outside itself: no pictures, style sheets or links are loaded.
class ClosedTextBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

// The worker's document is copied into one of the browser's own (the browser then deletes the
// one it had); the worker's goes with the worker.
void LoadRichEditContent(QTextBrowser &browser, const ViewedDocument &read)
{
    if (!read.document)
        return;
    browser.setWordWrapMode(read.wrapMode);
    browser.setDocument(read.document->clone(&browser));
    browser.moveCursor(QTextCursor::Start);
}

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

AttachmentFileViewer::ContentReader TFrm_Clt_PicFileDoc::Reader() const
{
    return [browser = QPointer<QTextBrowser>(dxRichEditControl1)](const QByteArray &bytes, const QString &fileType) {
        auto read = std::make_shared<ViewedDocument>(ReadViewedDocument(bytes, fileType));
        return ShowContent([browser, read] {
            if (browser)
                LoadRichEditContent(*browser, *read);
            return read->note;
        });
    };
}
