#pragma once

// The entry points of the print engine and the print styles dialog.
void RegisterStock();
