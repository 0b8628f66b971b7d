#pragma once

#include "AttachmentRequests.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>


// How the picture import finds a file's sample: the match modes in the order the dialog lists them.
QStringList PictureMatchModes();
// The condition field a mode's text selects ("tablecode=", "name=", "goodsmodal=", "barcode=").
QString MatchConditionField(const QString &modeText);
bool ModeUsesSeparator(const QString &modeText);

// A name without its extension (everything before its last dot), or the whole name when that
// leaves nothing.
QString FileKeyText(const QString &name);

// What one file's request carries to name its sample.
struct PictureMatch {
    QString checkcontent;   // e.g. tablecode='A001'
    QString checkuser;      // the key as it is
    QString addflag;        // "0" a new sample takes the key as its code, "1" as its name
};

// The match of a file of that user name, or why there is none: the tip that stops the save (a
// separator mode without its separator), or the refusal of the file (an empty key, which would
// match every sample whose field is empty).
std::variant<PictureMatch, QString> PictureMatchFor(const QString &modeText, const QString &separator,
                                                    const QString &userName, int nameUse);

// The "AA_InputFile/" body of one file: the upload's fields and the match of its sample.
JsonObject PictureImportBody(const AttachmentFields &row, int referBillType, const QString &fileData,
                             const PictureMatch &match, const QDateTime &now);
