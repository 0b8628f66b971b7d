#pragma once

#include "GridColumnConfig.h"

#include <QString>

#include <optional>

class QWidget;

// The caption configured for a label caption: m_colcaption + "：" of the first row whose
// d_colcaption + "：" is exactly caption; empty when no row matches.
QString ConfiguredLabelCaption(const GridColumnConfigs &rows, const QString &caption);

// Re-captions the labels of container and of every container nested in it. Each plain label
// (exactly a QLabel, not hidden, not named LB_UpdateLog, LB_GoodsItem, LB_BillTitle, LB_RightMsg
// or anything with LB_FixedFlag) is matched on the caption it was designed with, kept on it at
// its first re-captioning, so it is found again on every later run, also when an earlier run
// renamed or blanked it. A label that matches no row goes blank. With no rows at all (neither
// configuration could be read) every label shows its designed caption. UI thread only.
void ApplyLabelCaptions(QWidget &container, const std::optional<GridColumnConfigs> &rows);

// Ticks or clears the enabled check boxes (exactly QCheckBox) directly on panel. UI thread only.
void SetGridPanelChecks(QWidget &panel, bool checked);
