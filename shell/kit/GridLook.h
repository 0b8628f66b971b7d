#pragma once

class GridView;

// The shared styles of every grid and the empty-grid text NoDataText.
void ApplyGridStyles(GridView &grid);
