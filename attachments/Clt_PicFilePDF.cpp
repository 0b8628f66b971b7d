#include "Clt_PicFilePDF.h"

#include "MediaPlugins.h"

#include <QtDebug>

TFrm_Clt_PicFilePDF::TFrm_Clt_PicFilePDF(MemTable &rows, QWidget *owner)
    : AttachmentFileViewer(rows, QStringLiteral("浏览PDF文件"), owner)
{
    setObjectName(QStringLiteral("Frm_Clt_PicFilePDF"));
    QString missing;
    if (const auto create = reinterpret_cast<CreatePdfPaneFunction>(PluginFunction(PdfPlugin, CreatePdfPaneName, &missing)))
        pane_.reset(create(this));
    else
        qWarning("PDF files cannot be shown: %s", qPrintable(missing));
    dxPDFViewer1 = pane_ ? pane_->Widget() : new QWidget(this);
    dxPDFViewer1->setObjectName(QStringLiteral("dxPDFViewer1"));
    SetViewerControl(dxPDFViewer1);
}

TFrm_Clt_PicFilePDF::~TFrm_Clt_PicFilePDF() = default;

void TFrm_Clt_PicFilePDF::ClearViewer()
{
    if (pane_)
        pane_->Clear();
}

bool TFrm_Clt_PicFilePDF::LoadContent(const QByteArray &bytes, const QString &)
{
    return pane_ && pane_->Load(bytes);
}
