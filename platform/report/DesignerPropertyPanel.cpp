/*
 * Shows the properties of the selected objects as form rows, falling back to the selected band and
 * then the page, and writes edits back through the document. showFor stores the selection. rebuild
 * picks the target, fetches the definitions and builds one editor per definition with editorFor.
 * Editors send changes through apply to the document's setters. A changed signal or a refused
 * change rebuilds the form on a zero-delay timer, so the editor that sent the change is not
 * deleted while its own signal is still running.
 */
#include "DesignerPropertyPanel.h"

#include "DesignerBandRules.h"
#include "DesignerDocument.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The kind's name for the title; a value outside the switch gives an empty string.
QString objectKindLabel(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Memo: return QStringLiteral("文本");
    case ObjectKind::SysMemo: return QStringLiteral("系统文本");
    case ObjectKind::Picture: return QStringLiteral("图片");
    case ObjectKind::Barcode: return QStringLiteral("条码");
    case ObjectKind::Line: return QStringLiteral("线");
    case ObjectKind::Shape: return QStringLiteral("形状");
    case ObjectKind::CheckBox: return QStringLiteral("复选框");
    case ObjectKind::RichText: return QStringLiteral("RTF 文本");
    }
    return {};
}

void paintSwatch(QPushButton *button, const QColor &color)
{
    // An invalid colour shows as none with no stripe; a valid one shows its name and a 14 px left
    // border in that colour.
    button->setText(color.isValid() ? color.name() : QStringLiteral("无"));
    button->setStyleSheet(color.isValid() ? QStringLiteral("text-align:left; border-left: 14px solid %1;").arg(color.name())
                                          : QString());
}

} // namespace

DesignerPropertyPanel::DesignerPropertyPanel(DesignerDocument &document, QWidget *parent)
    : QWidget(parent), document_(document)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 4);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("propertyTitle"));
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    // Stays hidden until apply refuses a change; showFor and any accepted change hide it again.
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("propertyError"));
    error_->setStyleSheet(QStringLiteral("color: #c00000;"));
    error_->setWordWrap(true);
    error_->hide();
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    form_ = new QWidget(scroll);
    layout_ = new QFormLayout(form_);
    layout_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    scroll->setWidget(form_);
    box->addWidget(title_);
    box->addWidget(error_);
    box->addWidget(scroll, 1);
    // The editors are rebuilt after the change that one of them sent has returned.
    connect(&document_, &DesignerDocument::changed, this, [this] {
        // std::exchange returns the previous flag, so only the first change since the last rebuild
        // schedules one, and a burst of changes is folded into a single rebuild.
        if (!std::exchange(rebuildQueued_, true))
            QTimer::singleShot(0, this, [this] {
                rebuildQueued_ = false;
                rebuild();
            });
    });
    rebuild();
}

void DesignerPropertyPanel::showFor(const QList<quint64> &objects, quint64 band)
{
    objects_ = objects;
    band_ = band;
    error_->hide();
    rebuild();
}

QVariant DesignerPropertyPanel::valueOf(const QString &key) const
{
    // Rows show the first selected object's values even when several are selected; target_ comes
    // from rebuild, which picks Objects only when that first object exists and Band only for a
    // non-negative band index.
    switch (target_) {
    case Target::Objects: return objectValue(*document_.object(objects_.first()), key);
    case Target::Band: return bandValue(document_.page().bands[document_.bandIndex(band_)], key);
    case Target::Page: return pageValue(document_.page(), key);
    }
    return {};
}

void DesignerPropertyPanel::rebuild()
{
    // removeRow deletes each row's widgets, so text_ must be reset or it would point at a deleted
    // editor.
    while (layout_->rowCount() > 0)
        layout_->removeRow(0);
    text_ = nullptr;
    QVector<PropertyDef> defs;
    const ReportObject *first = objects_.isEmpty() ? nullptr : document_.object(objects_.first());
    const int band = document_.bandIndex(band_);
    // A selection whose first object no longer exists falls through to the band or the page.
    if (first) {
        target_ = Target::Objects;
        defs = objectProperties(first->kind);
        title_->setText(objects_.size() == 1 ? QStringLiteral("%1（%2）").arg(first->name, objectKindLabel(first->kind))
                                             : QStringLiteral("%1 个对象").arg(objects_.size()));
    } else if (band >= 0) {
        target_ = Target::Band;
        const ReportBand &b = document_.page().bands[band];
        defs = bandProperties(b.kind);
        title_->setText(QStringLiteral("%1（%2区）").arg(b.name, bandKindLabel(b.kind)));
    } else {
        target_ = Target::Page;
        defs = pageProperties();
        title_->setText(QStringLiteral("页面 %1").arg(document_.page().name));
    }
    for (const PropertyDef &def : defs) {
        QWidget *editor = editorFor(def, valueOf(def.key));
        // Names of the form property_<key> let each editor be found by its key.
        editor->setObjectName(QStringLiteral("property_") + def.key);
        layout_->addRow(def.label, editor);
    }
}

QWidget *DesignerPropertyPanel::editorFor(const PropertyDef &def, const QVariant &value)
{
    const QString key = def.key;
    switch (def.type) {
    case PropertyType::LongText: {
        auto *holder = new QWidget;
        auto *row = new QVBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        // Long text is applied only by the button, not on each keystroke; text_ keeps this editor
        // for insertIntoText.
        text_ = new QPlainTextEdit(value.toString(), holder);
        text_->setObjectName(QStringLiteral("textEditor"));
        text_->setFixedHeight(64);
        auto *applyButton = new QPushButton(QStringLiteral("应用文本"), holder);
        connect(applyButton, &QPushButton::clicked, this, [this, key] { apply(key, text_->toPlainText()); });
        row->addWidget(text_);
        row->addWidget(applyButton, 0, Qt::AlignRight);
        return holder;
    }
    case PropertyType::Bool: {
        auto *check = new QCheckBox;
        check->setChecked(value.toBool());
        connect(check, &QCheckBox::toggled, this, [this, key](bool on) { apply(key, on); });
        return check;
    }
    case PropertyType::Choice: {
        auto *combo = new QComboBox;
        combo->addItems(def.choices);
        combo->setCurrentIndex(value.toInt());
        // activated fires only on a user's choice, so setCurrentIndex above sends no change back.
        connect(combo, &QComboBox::activated, this, [this, key](int index) { apply(key, index); });
        return combo;
    }
    case PropertyType::Color: {
        auto *holder = new QWidget;
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        auto *button = new QPushButton(holder);
        paintSwatch(button, value.value<QColor>());
        auto *none = new QToolButton(holder);
        none->setText(QStringLiteral("无"));
        connect(button, &QPushButton::clicked, this, [this, key, value] {
            // The dialog starts from the value shown when the form was built. Cancelling returns
            // an invalid colour, which is ignored, so only the none button clears the colour.
            const QColor chosen = QColorDialog::getColor(value.value<QColor>(), this);
            if (chosen.isValid())
                apply(key, chosen);
        });
        connect(none, &QToolButton::clicked, this, [this, key] { apply(key, QColor()); });
        row->addWidget(button, 1);
        row->addWidget(none);
        return holder;
    }
    case PropertyType::Text:
    case PropertyType::Number:
    case PropertyType::Integer: {
        auto *line = new QLineEdit(propertyText(def, value));
        // editingFinished also fires when focus merely leaves. Applying the unchanged rounded text
        // 26.46 mm would turn 100 px into about 100.006 px, so only edited text is sent.
        connect(line, &QLineEdit::editingFinished, this, [this, def, line, shown = line->text()] {
            if (line->text() != shown)
                apply(def.key, propertyInput(def, line->text()));
        });
        return line;
    }
    }
    // Other types get an empty placeholder, so rebuild always has a widget to name and add.
    return new QWidget;
}

void DesignerPropertyPanel::apply(const QString &key, const QVariant &value)
{
    QString error;
    switch (target_) {
    case Target::Objects: error = document_.setObjectProperty(objects_, key, value); break;
    case Target::Band: error = document_.setBandProperty(band_, key, value); break;
    case Target::Page: error = document_.setPageProperty(key, value); break;
    }
    // An accepted change clears the error; a refused one also shows the error and emits it as a
    // message.
    const bool refused = !error.isEmpty();
    error_->setText(refused ? error : QString());
    error_->setVisible(refused);
    if (refused) {
        emit message(error);
        QTimer::singleShot(0, this, &DesignerPropertyPanel::rebuild);   // the editor shows the value kept
    }
}

void DesignerPropertyPanel::insertIntoText(const QString &text)
{
    // text_ is null unless the current form has a long-text editor, i.e. unless the first selected
    // object is a text kind, a barcode or a checkbox.
    if (!text_) {
        emit message(QStringLiteral("先选中一个文本对象"));
        return;
    }
    text_->insertPlainText(text);
    text_->setFocus();
}
