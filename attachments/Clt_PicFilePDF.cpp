/*
 * The PDF view is created once, from the plugin's function, when the form is built. Without the
 * plugin the form shows an empty widget, and every read reports MissingPdfText. Otherwise the
 * plugin pane's own reader turns the bytes into a PdfRead, and the show step hands it to the pane
 * if the form still exists.
 */
#include "Clt_PicFilePDF.h"

#include "MediaPlugins.h"

#include <QPointer>
#include <QtDebug>

namespace {

const QString MissingPdfText = QStringLiteral("缺少PDF组件，无法显示PDF文件");

}  // namespace

TFrm_Clt_PicFilePDF::TFrm_Clt_PicFilePDF(MemTable &rows, QWidget *owner)
    : AttachmentFileViewer(rows, QStringLiteral("浏览PDF文件"), owner)
{
    setObjectName(QStringLiteral("Frm_Clt_PicFilePDF"));
    QString missing;
    // PluginFunction gives null when the plugin or its function is absent, and fills missing with
    // the reason that goes to the warning.
    if (const auto create = reinterpret_cast<CreatePdfPaneFunction>(PluginFunction(PdfPlugin, CreatePdfPaneName, &missing)))
        pane_.reset(create(this));
    else
        qWarning("PDF files cannot be shown: %s", qPrintable(missing));
    // dxPDFViewer1 is never null: a bare widget stands in for the pane's view.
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

// The pane reads the bytes on its own thread while the fetch's worker waits for it.
AttachmentFileViewer::ContentReader TFrm_Clt_PicFilePDF::Reader() const
{
    // Without a pane, each read returns the missing-component text without looking at the bytes.
    if (!pane_)
        return [](const QByteArray &, const QString &) { return ShowContent([] { return MissingPdfText; }); };
    // The pane's reader is taken now and carried in the function, so reading never goes through
    // this form. The QPointer guards only the show step.
    return [pane = QPointer<const TFrm_Clt_PicFilePDF>(this), readPdf = pane_->Reader()](const QByteArray &bytes,
                                                                                       const QString &) {
        const PdfRead read = readPdf(bytes);
        return ShowContent([pane, read] {
            if (pane && pane->pane_)
                pane->pane_->Show(read);
            // The failure text is returned whether or not the form still exists to show the
            // document.
            return read.Failure;
        });
    };
}
