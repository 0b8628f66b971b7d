#include "Clt_PicFilePDF.h"

#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>

TFrm_Clt_PicFilePDF::TFrm_Clt_PicFilePDF(MemTable &rows, QWidget *owner)
    : AttachmentFileViewer(rows, QStringLiteral("浏览PDF文件"), owner), document_(new QPdfDocument(this))
{
    setObjectName(QStringLiteral("Frm_Clt_PicFilePDF"));
    dxPDFViewer1 = new QPdfView(this);
    dxPDFViewer1->setObjectName(QStringLiteral("dxPDFViewer1"));
    dxPDFViewer1->setPageMode(QPdfView::PageMode::MultiPage);
    dxPDFViewer1->setDocument(document_);
    SetViewerControl(dxPDFViewer1);
}

TFrm_Clt_PicFilePDF::~TFrm_Clt_PicFilePDF()
{
    document_->close();
}

void TFrm_Clt_PicFilePDF::ClearViewer()
{
    document_->close();
    source_.close();
    source_.setData(QByteArray());
    dxPDFViewer1->pageNavigator()->clear();
}

bool TFrm_Clt_PicFilePDF::LoadContent(const QByteArray &bytes, const QString &)
{
    ClearViewer();
    dxPDFViewer1->setZoomMode(QPdfView::ZoomMode::FitInView);
    source_.setData(bytes);
    if (!source_.open(QIODevice::ReadOnly))
        return false;
    document_->load(&source_);
    if (document_->status() == QPdfDocument::Status::Error || document_->pageCount() == 0)
        return false;
    dxPDFViewer1DocumentLoaded();
    return true;
}

void TFrm_Clt_PicFilePDF::dxPDFViewer1DocumentLoaded()
{
    dxPDFViewer1->setZoomMode(QPdfView::ZoomMode::Custom);
    dxPDFViewer1->setZoomFactor(1.0);
    dxPDFViewer1->pageNavigator()->clear();
}
