#pragma once

#include "AttachmentFileViewer.h"

#include <QBuffer>

class QPdfDocument;
class QPdfView;

// "浏览PDF文件": a PDF file shown a whole page at first, then at 100 %.
class TFrm_Clt_PicFilePDF : public AttachmentFileViewer {
    Q_OBJECT
public:
    explicit TFrm_Clt_PicFilePDF(MemTable &rows, QWidget *owner = nullptr);
    ~TFrm_Clt_PicFilePDF() override;

    QPdfView *dxPDFViewer1 = nullptr;
    QPdfDocument *Document() const { return document_; }

protected:
    void ClearViewer() override;
    bool LoadContent(const QByteArray &bytes, const QString &fileType) override;

private:
    void dxPDFViewer1DocumentLoaded();

    QPdfDocument *document_ = nullptr;
    QBuffer source_;   // the document reads its bytes from here while it is open
};
