#pragma once

#include "Services.h"

class TFrm_AA_OneQuery;
class TFrm_AA_TwoQuery;

// One call places a lookup: every drop-down of the editor (or of the grid column's cell
// editor) opens the host window's panel of that kind for it, made on first use.
void PlaceOneColumnLookup(const OneColumnLookup &lookup);
void PlaceTwoColumnLookup(const TwoColumnLookup &lookup);

// The host window's panels; made on first use.
TFrm_AA_OneQuery *OneColumnPanelOf(QWidget *host);
TFrm_AA_TwoQuery *TwoColumnPanelOf(QWidget *host);
