#pragma once

#include "PreparedReport.h"

#include <QImage>
#include <QStringList>

enum class ImageFormat { Jpeg, Bmp, Gif };

QImage renderPageImage(const PreparedPage &page, int dpi);

// One file per page: a one-page report is written to `path`; otherwise page n goes
// to "<name>_<n>.<suffix>" beside it. Returns the files written; on failure, sets
// error and returns the files written so far.
QStringList exportImages(const PreparedReport &report, const QString &path, ImageFormat format, int dpi,
                         QString *error);
