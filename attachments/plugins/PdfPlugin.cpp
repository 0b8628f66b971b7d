// The PDF view through Qt Pdf, loaded when the PDF window first opens. The document lives on a
// thread of its own, which also renders the pages: Qt's own view asks the document for the size
// of every page on the UI thread, seconds for a PDF of 100 000 pages. Here the view lays out every
// page in the first page's size and asks only for the pages it shows.
#include "MediaPlugins.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QHash>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <tuple>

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

// A page's picture stays below this many pixels whatever its size in points.
constexpr qint64 MaxPagePixels = qint64(4096) * 4096;

// The pages the view shows now; a page asked for and scrolled away meanwhile is not rendered.
struct WantedPages {
    std::atomic<int> first{0};
    std::atomic<int> last{-1};
    bool holds(int page) const { return page >= first && page <= last; }
};

// The document on its thread. Every read and every clear starts a new generation: what an older
// one asked for is dropped.
class PdfRenderer : public QObject {
    Q_OBJECT
public:
    PdfRenderer(const std::atomic<quint64> &current, const WantedPages &wanted)
        : current_(current), wanted_(wanted), document_(new QPdfDocument(this)), source_(new QBuffer(this))
    {
    }

    PdfRead Load(const QByteArray &bytes, quint64 generation)
    {
        Close();
        PdfRead read;
        read.Generation = generation;
        if (generation != current_)
            return read;
        source_->setData(bytes);
        if (!source_->open(QIODevice::ReadOnly)) {
            read.Failure = FailureText(QPdfDocument::Error::Unknown);
            return read;
        }
        document_->load(source_);
        if (document_->status() == QPdfDocument::Status::Error || document_->pageCount() == 0) {
            const QPdfDocument::Error error = document_->error();
            Close();
            read.Failure = error == QPdfDocument::Error::None ? QStringLiteral("文件中没有可显示的页面") : FailureText(error);
            return read;
        }
        read.PageCount = document_->pageCount();
        read.FirstPageSize = document_->pagePointSize(0);
        return read;
    }

    void Close()
    {
        document_->close();
        source_->close();
        source_->setData(QByteArray());
    }

    // pixelsPerPoint: the view's scale; slot: the room of a page in pixels.
    void Render(quint64 generation, int page, qreal pixelsPerPoint, QSizeF slot, qreal devicePixelRatio)
    {
        if (generation != current_ || !wanted_.holds(page) || page >= document_->pageCount())
            return;
        QSizeF size = document_->pagePointSize(page) * pixelsPerPoint;
        if (size.width() > slot.width() || size.height() > slot.height())
            size = size.scaled(slot, Qt::KeepAspectRatio);
        size *= devicePixelRatio;
        if (const qreal pixels = size.width() * size.height(); pixels > MaxPagePixels)
            size *= std::sqrt(MaxPagePixels / pixels);
        // Qt Pdf leaves the paper transparent: it is white here, so that painting is a copy.
        const QImage drawn = document_->render(page, size.toSize().expandedTo(QSize(1, 1)));
        QImage image(drawn.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter(&image).drawImage(0, 0, drawn);
        image.setDevicePixelRatio(devicePixelRatio);
        emit Rendered(generation, page, image);
    }

signals:
    void Rendered(quint64 generation, int page, const QImage &image);

private:
    const std::atomic<quint64> &current_;
    const WantedPages &wanted_;
    QPdfDocument *document_;   // owned by the renderer
    QBuffer *source_;          // the same; the document reads its bytes from here while it is open
};

// The thread and its renderer, which lives and dies on it; shared by the pane and every read in
// flight.
class PdfDocumentHost : public QThread {
public:
    PdfDocumentHost()
    {
        std::future<void> made = made_.get_future();
        start();
        made.wait();
    }
    ~PdfDocumentHost() override
    {
        quit();
        wait();
    }

    PdfRenderer *Renderer() const { return renderer_; }
    quint64 Current() const { return current_; }

    PdfRead Read(const QByteArray &bytes)
    {
        const quint64 generation = ++current_;
        auto done = std::make_shared<std::promise<PdfRead>>();
        std::future<PdfRead> read = done->get_future();
        QMetaObject::invokeMethod(renderer_, [renderer = renderer_, bytes, generation, done] {
            done->set_value(renderer->Load(bytes, generation));
        });
        return read.get();
    }

    void Close()
    {
        ++current_;
        QMetaObject::invokeMethod(renderer_, [renderer = renderer_] { renderer->Close(); });
    }

    void Render(quint64 generation, int page, qreal pixelsPerPoint, QSizeF slot, qreal devicePixelRatio)
    {
        QMetaObject::invokeMethod(renderer_, [=, renderer = renderer_] {
            renderer->Render(generation, page, pixelsPerPoint, slot, devicePixelRatio);
        });
    }

    void SetWanted(int first, int last)
    {
        wanted_.first = first;
        wanted_.last = last;
    }

protected:
    void run() override
    {
        PdfRenderer renderer(current_, wanted_);
        renderer_ = &renderer;
        made_.set_value();
        exec();
    }

private:
    std::atomic<quint64> current_{0};
    WantedPages wanted_;
    std::promise<void> made_;
    PdfRenderer *renderer_ = nullptr;   // lives on the thread while it runs
};

// The pages one under another, each in the first page's size; only the pages in view are held.
class PdfPageView : public QAbstractScrollArea {
public:
    PdfPageView(std::shared_ptr<PdfDocumentHost> host, QWidget *parent)
        : QAbstractScrollArea(parent), host_(std::move(host))
    {
        connect(host_->Renderer(), &PdfRenderer::Rendered, this, &PdfPageView::TakePage);
        verticalScrollBar()->setSingleStep(20);
        horizontalScrollBar()->setSingleStep(20);
    }

    void SetDocument(const PdfRead &read)
    {
        ClearDocument();
        generation_ = read.Generation;
        pageCount_ = read.PageCount;
        firstPageSize_ = read.FirstPageSize;
        zoom_ = 1.0;
        Relayout();
    }

    void ClearDocument()
    {
        pageCount_ = 0;
        images_.clear();
        requested_.clear();
        host_->SetWanted(0, -1);
        Relayout();
    }

    int PageCount() const { return pageCount_; }
    qreal ZoomFactor() const { return zoom_; }
    QImage PageImage(int page) const { return images_.value(page); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), palette().dark());
        const auto [first, last] = ShownPages();
        for (int page = first; page <= last; ++page) {
            const QRect slot = SlotRect(page);
            const QImage image = images_.value(page);
            if (image.isNull()) {
                painter.fillRect(slot, Qt::white);
                continue;
            }
            QRect target(QPoint(), (image.deviceIndependentSize().toSize()).boundedTo(slot.size()));
            target.moveCenter(slot.center());
            painter.drawImage(target, image);
        }
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        Relayout();
    }

    void scrollContentsBy(int, int) override
    {
        AskForShownPages();
        viewport()->update();
    }

private:
    static constexpr int Spacing = 8;

    qreal PixelsPerPoint() const { return zoom_ * logicalDpiY() / 72.0; }
    QSize SlotSize() const { return (firstPageSize_ * PixelsPerPoint()).toSize().expandedTo(QSize(1, 1)); }
    qint64 RowHeight() const { return qint64(SlotSize().height()) + Spacing; }

    void Relayout()
    {
        const qint64 height = pageCount_ * RowHeight() + Spacing;
        const qint64 width = SlotSize().width() + 2 * Spacing;
        for (auto [bar, length, room] : {std::tuple{verticalScrollBar(), height, viewport()->height()},
                                         std::tuple{horizontalScrollBar(), width, viewport()->width()}}) {
            bar->setRange(0, int(std::clamp<qint64>(length - room, 0, std::numeric_limits<int>::max())));
            bar->setPageStep(room);
        }
        AskForShownPages();
        viewport()->update();
    }

    QRect SlotRect(int page) const
    {
        const QSize slot = SlotSize();
        const int left = std::max(Spacing, (viewport()->width() - slot.width()) / 2) - horizontalScrollBar()->value();
        const qint64 top = Spacing + page * RowHeight() - verticalScrollBar()->value();
        return QRect(QPoint(left, int(top)), slot);
    }

    std::pair<int, int> ShownPages() const
    {
        if (pageCount_ == 0)
            return {0, -1};
        const qint64 top = verticalScrollBar()->value();
        const int first = int(std::clamp<qint64>(top / RowHeight(), 0, pageCount_ - 1));
        const int last = int(std::clamp<qint64>((top + viewport()->height()) / RowHeight(), 0, pageCount_ - 1));
        return {first, last};
    }

    // Pages that left the view are dropped (but for a neighbour each side, for scrolling back).
    void AskForShownPages()
    {
        const auto [first, last] = ShownPages();
        host_->SetWanted(first, last);
        images_.removeIf([first, last](const auto &held) { return held.key() < first - 1 || held.key() > last + 1; });
        requested_.removeIf([first, last](int page) { return page < first || page > last; });
        for (int page = first; page <= last; ++page) {
            if (images_.contains(page) || requested_.contains(page))
                continue;
            requested_.insert(page);
            host_->Render(generation_, page, PixelsPerPoint(), SlotSize(), devicePixelRatioF());
        }
    }

    void TakePage(quint64 generation, int page, const QImage &image)
    {
        if (generation != generation_ || !requested_.remove(page))
            return;
        images_.insert(page, image);
        viewport()->update();
    }

    std::shared_ptr<PdfDocumentHost> host_;
    quint64 generation_ = 0;
    int pageCount_ = 0;
    QSizeF firstPageSize_;
    qreal zoom_ = 1.0;
    QHash<int, QImage> images_;
    QSet<int> requested_;
};

class QtPdfPane : public PdfPane {
public:
    explicit QtPdfPane(QWidget *parent)
        : host_(std::make_shared<PdfDocumentHost>()), view_(new PdfPageView(host_, parent))
    {
    }

    QWidget *Widget() const override { return view_; }

    std::function<PdfRead(const QByteArray &)> Reader() const override
    {
        return [host = host_](const QByteArray &bytes) { return host->Read(bytes); };
    }

    void Show(const PdfRead &read) override
    {
        if (view_ && read.Failure.isEmpty() && read.Generation == host_->Current())
            view_->SetDocument(read);
    }

    void Clear() override
    {
        host_->Close();
        if (view_)
            view_->ClearDocument();
    }

    int PageCount() const override { return view_ ? view_->PageCount() : 0; }
    qreal ZoomFactor() const override { return view_ ? view_->ZoomFactor() : 0; }
    QImage PageImage(int page) const override { return view_ ? view_->PageImage(page) : QImage(); }

private:
    std::shared_ptr<PdfDocumentHost> host_;
    QPointer<PdfPageView> view_;   // owned by its parent
};

} // namespace

extern "C" Q_DECL_EXPORT PdfPane *MoxCreatePdfPane(QWidget *parent)
{
    return new QtPdfPane(parent);
}

#include "PdfPlugin.moc"
