// The PDF view through Qt Pdf, loaded when the PDF window first opens.
#include "MediaPlugins.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>

namespace {

QString FailureText(QPdfDocument::Error error)
{
    switch (error) {
    case QPdfDocument::Error::IncorrectPassword:
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("文件已加密，无法读取");
    default:
        return QStringLiteral("文件内容已损坏或不是PDF文件");
    }
}

class QtPdfPane : public PdfPane {
public:
    explicit QtPdfPane(QWidget *parent) : view_(new QPdfView(parent)), document_(new QPdfDocument(view_))
    {
        view_->setPageMode(QPdfView::PageMode::MultiPage);
        view_->setDocument(document_);
    }
    ~QtPdfPane() override { document_->close(); }

    QWidget *Widget() const override { return view_; }

    QString Load(const QByteArray &bytes) override
    {
        Clear();
        view_->setZoomMode(QPdfView::ZoomMode::FitInView);
        source_.setData(bytes);
        if (!source_.open(QIODevice::ReadOnly))
            return FailureText(QPdfDocument::Error::Unknown);
        document_->load(&source_);
        if (document_->status() == QPdfDocument::Status::Error || document_->pageCount() == 0) {
            const QPdfDocument::Error error = document_->error();
            Clear();
            return error == QPdfDocument::Error::None ? QStringLiteral("文件中没有可显示的页面") : FailureText(error);
        }
        view_->setZoomMode(QPdfView::ZoomMode::Custom);
        view_->setZoomFactor(1.0);
        view_->pageNavigator()->clear();
        return QString();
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
