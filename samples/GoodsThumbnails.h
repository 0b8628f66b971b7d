#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The small thumbnails ("s_" + file name, "AA_GetFile/" fileflag 1) of a page of samples,
// fetched over several connections at once rather than one round trip after another.
// One entry per name, in order; empty for an empty name and for a failed fetch.
std::vector<QByteArray> FetchThumbnails(const QStringList &fileNames, int connections = 8);
