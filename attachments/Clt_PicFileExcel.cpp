/*
 * Shows a workbook in a tab widget with its tabs along the bottom. The function returned by Reader
 * parses the bytes into SpreadSheetContent where it is called. It then hands ShowContent a step
 * that moves the parsed sheets into the tabs and returns the parse's failure text.
 */
#include "Clt_PicFileExcel.h"

#include "SheetView.h"

#include <QPointer>
#include <QTabWidget>

TFrm_Clt_PicFileExcel::TFrm_Clt_PicFileExcel(MemTable &rows, QWidget *owner)
    : AttachmentFileViewer(rows, QStringLiteral("浏览Excel文件"), owner), dxSpreadSheet1(new QTabWidget)
{
    dxSpreadSheet1->setTabPosition(QTabWidget::South);
    dxSpreadSheet1->setDocumentMode(true);
    SetViewerControl(dxSpreadSheet1);
}

void TFrm_Clt_PicFileExcel::ClearViewer()
{
    ClearSpreadSheet(*dxSpreadSheet1);
}

AttachmentFileViewer::ContentReader TFrm_Clt_PicFileExcel::Reader() const
{
    // QPointer lets the show step see whether the form has been destroyed; if it has, nothing is
    // loaded but the failure text is still returned.
    return [sheets = QPointer<QTabWidget>(dxSpreadSheet1)](const QByteArray &bytes, const QString &) {
        auto read = std::make_shared<SpreadSheetContent>(ReadSpreadSheetContent(bytes));
        return ShowContent([sheets, read] {
            if (sheets)
                LoadSpreadSheetContent(*sheets, std::move(read->sheets));
            return read->failure;
        });
    };
}
