#pragma once

#include "AttachmentFileViewer.h"

class QTextBrowser;

// "浏览word、rtf、txt、htm、html文件": a document read only, as text, HTML, Word 2007 or RTF,
// with its formatting. Word 97 files have no reader here: the pane says so.
class TFrm_Clt_PicFileDoc : public AttachmentFileViewer {
    Q_OBJECT
public:
    explicit TFrm_Clt_PicFileDoc(MemTable &rows, QWidget *owner = nullptr);

    QTextBrowser *dxRichEditControl1 = nullptr;

protected:
    void ClearViewer() override;
    ContentReader Reader() const override;
};
