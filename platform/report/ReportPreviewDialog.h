#pragma once

#include "PreparedReport.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class PreviewPageView;

// Modal preview of a prepared report: page view, zoom, page navigation, printing
// with the printer dialog, export to PDF, JPEG, BMP and GIF.
class ReportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReportPreviewDialog(const PreparedReport &report, QWidget *parent = nullptr);

    void goToPage(int index);
    int currentPage() const;
    void setZoom(double zoom);
    // A line above the pages about what the template does not print as designed; none when empty.
    void setNotice(const QString &text);

private:
    void printWithDialog();
    void exportWithDialog();
    void applyZoomChoice(int index);
    void updateNavigation();

    const PreparedReport &report_;
    PreviewPageView *view_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QComboBox *zoom_ = nullptr;
    QLabel *pageLabel_ = nullptr;
    QLabel *notice_ = nullptr;
    QPushButton *first_ = nullptr;
    QPushButton *prior_ = nullptr;
    QPushButton *next_ = nullptr;
    QPushButton *last_ = nullptr;
};
