#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// One attribute as read. It is written back byte for byte while its value is
// the one read, so that number forms, entity styles and bytes in another code
// page survive a save.
struct FrxAttribute {
    QString name;
    QString value;
    QByteArray raw;        // from the space before the name to the closing quote; empty when added
    QString rawValue;      // the value `raw` stands for
};

// One element of a template file, kept as written: every attribute and child,
// known or not, and the markup around them, so that a save gives back what was read.
struct FrxNode {
    QString tag;
    QVector<FrxAttribute> attributes;
    QVector<FrxNode> children;

    QByteArray lead;       // text before the start tag (indentation, comments; the root: the prolog)
    QByteArray startEnd;   // from after the last attribute to ">" or "/>"; empty for a new element
    QByteArray tail;       // text after the last child, before the end tag
    QByteArray endTag;     // "</Tag>" as written; empty when the element closed itself
    QByteArray trailer;    // the root only: what follows its end tag

    std::optional<QString> attribute(const QString &name) const;
    QString attribute(const QString &name, const QString &fallback) const;
    void setAttribute(const QString &name, const QString &value);  // keeps the position
    void removeAttribute(const QString &name);
};

struct FrxParseResult {
    std::optional<FrxNode> root;
    QString error;       // empty on success
    QStringList notes;   // values whose code page was guessed, for the user
};

// Values are decoded one by one: in a file declared UTF-8 a value that is not
// valid UTF-8 is read in the Windows code page it was saved in (LegacyText).
// Entities are never defined by the file, so none expand.
FrxParseResult parseFrxXml(const QByteArray &bytes);
QByteArray writeFrxXml(const FrxNode &root);
