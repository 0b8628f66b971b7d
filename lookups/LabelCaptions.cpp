/*
 * Re-captions a form's labels from column configuration rows, and ticks or clears a panel's check
 * boxes. ApplyLabelCaptions walks the widget tree recursively and hands every exact QLabel to
 * recaption, which matches it on the caption it had at its first visit, kept in a dynamic
 * property.
 */
#include "LabelCaptions.h"

#include <QCheckBox>
#include <QLabel>

#include <typeinfo>

namespace {

const QString Colon = QStringLiteral("：");
const char *const DesignedCaption = "designedCaption";

// The four names must match exactly; LB_FixedFlag is matched anywhere within the name.
bool isExempt(const QString &name)
{
    static const QStringList exempt = {QStringLiteral("LB_UpdateLog"), QStringLiteral("LB_GoodsItem"),
                                       QStringLiteral("LB_BillTitle"), QStringLiteral("LB_RightMsg")};
    return exempt.contains(name) || name.contains(QLatin1String("LB_FixedFlag"));
}

// Exactly of that class: a subclass is another kind of control.
template <class Widget>
Widget *exactly(QObject *object)
{
    // typeid is compared rather than using qobject_cast, so a subclass of the control never
    // matches.
    return typeid(*object) == typeid(Widget) ? static_cast<Widget *>(object) : nullptr;
}

// The caption the label had before its first re-captioning.
QString designedCaption(QLabel &label)
{
    // Only the first call stores the current text; later calls return that stored text even after
    // setText changed the label.
    const QVariant kept = label.property(DesignedCaption);
    if (kept.isValid())
        return kept.toString();
    label.setProperty(DesignedCaption, label.text());
    return label.text();
}

void recaption(QLabel &label, const std::optional<GridColumnConfigs> &rows)
{
    if (label.isHidden() || isExempt(label.objectName()))
        return;
    const QString designed = designedCaption(label);
    label.setText(rows ? ConfiguredLabelCaption(*rows, designed) : designed);
}

} // namespace

QString ConfiguredLabelCaption(const GridColumnConfigs &rows, const QString &caption)
{
    // The first match wins, and the colon is part of the match: a row with d_colcaption "X"
    // matches only the text "X：".
    for (const GridColumnConfig &row : rows)
        if (row.d_colcaption + Colon == caption)
            return row.m_colcaption + Colon;
    return QString();
}

void ApplyLabelCaptions(QWidget &container, const std::optional<GridColumnConfigs> &rows)
{
    for (QObject *child : container.children()) {
        if (QLabel *label = exactly<QLabel>(child))
            recaption(*label, rows);
        // Every widget child is walked into, labels included, so labels in nested containers are
        // reached too.
        if (child->isWidgetType())
            ApplyLabelCaptions(*static_cast<QWidget *>(child), rows);
    }
}

void SetGridPanelChecks(QWidget &panel, bool checked)
{
    for (QObject *child : panel.children())
        if (QCheckBox *box = exactly<QCheckBox>(child); box && box->isEnabledTo(&panel))
            box->setChecked(checked);
}
