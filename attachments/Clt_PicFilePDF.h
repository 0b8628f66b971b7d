#pragma once

#include "AttachmentFileViewer.h"

#include <memory>

class PdfPane;

// "浏览PDF文件": a PDF file at 100 %, read and rendered off the UI thread.
class TFrm_Clt_PicFilePDF : public AttachmentFileViewer {
    Q_OBJECT
public:
    explicit TFrm_Clt_PicFilePDF(MemTable &rows, QWidget *owner = nullptr);
    ~TFrm_Clt_PicFilePDF() override;

    QWidget *dxPDFViewer1 = nullptr;   // the plugin's view; an empty one when the plugin is missing
    // The view with its document; null when the plugin is missing.
    PdfPane *Pane() const { return pane_.get(); }

protected:
    void ClearViewer() override;
    ContentReader Reader() const override;

private:
    std::unique_ptr<PdfPane> pane_;
};
