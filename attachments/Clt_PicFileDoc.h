#pragma once

#include "AttachmentFileViewer.h"

class QTextBrowser;

// "浏览word、rtf、txt、htm、html文件": a document read only, as text, HTML, Word 2007 or RTF.
// Word 97 files have no reader here and leave the viewer empty.
class TFrm_Clt_PicFileDoc : public AttachmentFileViewer {
    Q_OBJECT
public:
    explicit TFrm_Clt_PicFileDoc(MemTable &rows, QWidget *owner = nullptr);

    QTextBrowser *dxRichEditControl1 = nullptr;

protected:
    void ClearViewer() override;
    bool LoadContent(const QByteArray &bytes, const QString &fileType) override;
};
