// The PDF view through Qt Pdf, loaded when the PDF window first opens.
#include "MediaPlugins.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>

namespace {

class QtPdfPane : public PdfPane {
public:
    explicit QtPdfPane(QWidget *parent) : view_(new QPdfView(parent)), document_(new QPdfDocument(view_))
    {
        view_->setPageMode(QPdfView::PageMode::MultiPage);
        view_->setDocument(document_);
    }
    ~QtPdfPane() override { document_->close(); }

    QWidget *Widget() const override { return view_; }

    bool Load(const QByteArray &bytes) override
    {
        Clear();
        view_->setZoomMode(QPdfView::ZoomMode::FitInView);
        source_.setData(bytes);
        if (!source_.open(QIODevice::ReadOnly))
            return false;
        document_->load(&source_);
        if (document_->status() == QPdfDocument::Status::Error || document_->pageCount() == 0)
            return false;
        view_->setZoomMode(QPdfView::ZoomMode::Custom);
        view_->setZoomFactor(1.0);
        view_->pageNavigator()->clear();
        return true;
    }

    void Clear() override
    {
        document_->close();
        source_.close();
        source_.setData(QByteArray());
        view_->pageNavigator()->clear();
    }

    int PageCount() const override { return document_->pageCount(); }

private:
    QPdfView *view_;             // owned by its parent
    QPdfDocument *document_;     // owned by the view
    QBuffer source_;             // the document reads its bytes from here while it is open
};

} // namespace

extern "C" Q_DECL_EXPORT PdfPane *MoxCreatePdfPane(QWidget *parent)
{
    return new QtPdfPane(parent);
}
