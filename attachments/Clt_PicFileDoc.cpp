#include "Clt_PicFileDoc.h"

#include "DocumentText.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTextBrowser>

namespace {

// A document never reaches outside itself: no pictures, style sheets or links are loaded.
class ClosedTextBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

// The worker's document itself goes to the browser, which deletes the one it had. A copy made
// here would read the worker's document from this thread and give it children here.
void LoadRichEditContent(QTextBrowser &browser, ViewedDocument &read)
{
    if (!read.document)
        return;
    browser.setWordWrapMode(read.wrapMode);
    QTextDocument *document = read.document.release();
    document->setParent(&browser);
    browser.setDocument(document);
    browser.moveCursor(QTextCursor::Start);
}

// What the worker read, its document handed to the UI thread; one never shown is deleted there.
std::shared_ptr<ViewedDocument> HandToUiThread(ViewedDocument read)
{
    if (read.document)
        read.document->moveToThread(QCoreApplication::instance()->thread());
    return std::shared_ptr<ViewedDocument>(new ViewedDocument(std::move(read)), [](ViewedDocument *handed) {
        if (handed->document)
            handed->document.release()->deleteLater();
        delete handed;
    });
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
        const std::shared_ptr<ViewedDocument> read = HandToUiThread(ReadViewedDocument(bytes, fileType));
        return ShowContent([browser, read] {
            if (browser)
                LoadRichEditContent(*browser, *read);
            return read->note;
        });
    };
}
