#pragma once

#include "ReportData.h"
#include "ReportFunctions.h"
#include "ReportTemplate.h"

#include <QDialog>

class DesignerCanvas;
class DesignerDocument;
class DesignerFieldList;
class DesignerPropertyPanel;
class DesignerRuler;
class QComboBox;
class QMenu;
class QLabel;
class QScrollArea;
class QTabBar;

struct DesignerOutcome {
    bool saved = false;     // the template file was written at least once
    QString error;          // the file could not be read (the designer did not open)
};

// Opens the report designer modally on a template file. Its preview lays the template out
// with `data` (the tables bound as "frxDBDataset1" ... "frxDBDataset5") and `functions`;
// saving writes the file it was loaded from (a temporary file renamed over it).
DesignerOutcome designReportFile(const QString &path, const ReportData &data, const ReportFunctions &functions,
                                 QWidget *parent = nullptr);

// The designer's window: the canvas with its rulers, the property panel, the field list.
class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    ReportDesigner(ReportTemplate report, const QString &path, const ReportData &data, const ReportFunctions &functions,
                   QWidget *parent = nullptr);
    ~ReportDesigner() override;

    DesignerDocument &document() { return *document_; }
    DesignerCanvas *canvas() const { return canvas_; }
    DesignerPropertyPanel *properties() const { return properties_; }
    DesignerFieldList *fieldList() const { return fields_; }

    bool save();           // false: the reason was shown
    void preview();
    bool savedOnce() const { return savedOnce_; }
    // A line above the canvas about what the template does not print as designed; none when empty.
    void setNotice(const QString &text);

    void reject() override;   // asks before unsaved changes are dropped

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolBar(class QToolBar *bar);
    QMenu *buildEditMenu();
    void copySelection();
    void cutSelection();
    void paste();
    void applyZoomChoice(double choice);
    void showZoom(double zoom);
    QWidget *buildCanvasArea();
    void addBand(BandKind kind);
    void deleteBand();
    void deleteSelection();
    void updateRulers();
    void updateTitle();
    void showMessage(const QString &text);
    void syncPages();

    QString path_;
    ReportData data_;
    ReportFunctions functions_;
    DesignerDocument *document_ = nullptr;
    DesignerCanvas *canvas_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    DesignerRuler *hRuler_ = nullptr;
    DesignerRuler *vRuler_ = nullptr;
    DesignerPropertyPanel *properties_ = nullptr;
    DesignerFieldList *fields_ = nullptr;
    QComboBox *zoom_ = nullptr;
    QTabBar *pages_ = nullptr;
    QLabel *status_ = nullptr;
    QLabel *notice_ = nullptr;
    bool savedOnce_ = false;
};
