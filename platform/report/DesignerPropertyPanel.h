#pragma once

#include "DesignerProperties.h"

#include <QWidget>

class DesignerDocument;
class QFormLayout;
class QLabel;
class QPlainTextEdit;

// The properties of the selected objects (of the first one's kind), else of the
// current band, else of the page; each change goes to the document, which checks it.
class DesignerPropertyPanel : public QWidget {
    Q_OBJECT
public:
    explicit DesignerPropertyPanel(DesignerDocument &document, QWidget *parent = nullptr);

    void showFor(const QList<quint64> &objects, quint64 band);
    // Puts text at the cursor of the text editor (a field or function from the field list).
    void insertIntoText(const QString &text);

signals:
    void message(const QString &text);

private:
    enum class Target { Objects, Band, Page };
    void rebuild();
    QWidget *editorFor(const PropertyDef &def, const QVariant &value);
    void apply(const QString &key, const QVariant &value);
    QVariant valueOf(const QString &key) const;

    DesignerDocument &document_;
    QList<quint64> objects_;
    quint64 band_ = 0;
    Target target_ = Target::Page;
    QLabel *title_ = nullptr;
    QLabel *error_ = nullptr;
    QWidget *form_ = nullptr;
    QFormLayout *layout_ = nullptr;
    QPlainTextEdit *text_ = nullptr;
    bool rebuildQueued_ = false;
};
