#pragma once

#include "PreparedReport.h"

#include <QPrinterInfo>

class QPrinter;

// The printer a template names; "预设", "Default", an empty or an unknown name mean
// the system's default printer (a null QPrinterInfo when the system has none).
QPrinterInfo printerForTemplate(const QString &name);

// Draws the pages onto the printer, each with its own paper size: all of them, or the page
// range set on the printer (as the print dialog sets it). A PDF file printer gets the PDF export.
bool printPrepared(const PreparedReport &report, QPrinter &printer, QString *error);

// Prints on the template's printer without asking, with the template's copies.
bool printWithoutDialog(const PreparedReport &report, QString *error);
