#include "Clt_PicFilePDF.h"

#include "MediaPlugins.h"

#include <QtDebug>

namespace {

const QString MissingPdfText = QStringLiteral("缺少PDF组件，无法显示PDF文件");

}  // namespace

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

// Qt Pdf reads the bytes on the UI thread: its document belongs to the view.
AttachmentFileViewer::ContentReader TFrm_Clt_PicFilePDF::Reader() const
{
    return [pane = pane_.get()](const QByteArray &bytes, const QString &) {
        return ShowContent([pane, bytes] { return pane ? pane->Load(bytes) : MissingPdfText; });
    };
}
