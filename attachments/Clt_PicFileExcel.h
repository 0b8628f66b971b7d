#pragma once

#include "AttachmentFileViewer.h"

class QTabWidget;

// "浏览Excel文件": a stored workbook shown sheet by sheet; its cells can be edited, nothing is
// saved. The workbook is recognised by its content, whatever its name says.
class TFrm_Clt_PicFileExcel : public AttachmentFileViewer {
    Q_OBJECT
public:
    explicit TFrm_Clt_PicFileExcel(MemTable &rows, QWidget *owner = nullptr);

    QTabWidget *dxSpreadSheet1 = nullptr;

protected:
    void ClearViewer() override;
    ContentReader Reader() const override;
};
