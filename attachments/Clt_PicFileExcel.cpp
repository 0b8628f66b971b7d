#include "Clt_PicFileExcel.h"

#include "SheetView.h"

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

bool TFrm_Clt_PicFileExcel::LoadContent(const QByteArray &bytes, const QString &)
{
    return LoadSpreadSheetContent(*dxSpreadSheet1, bytes);
}
