#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// One element of a template file, kept as written: attribute order and every
// attribute and child, known or not, so that a save gives back what was read.
struct FrxNode {
    QString tag;
    QVector<QPair<QString, QString>> attributes;
    QVector<FrxNode> children;

    std::optional<QString> attribute(const QString &name) const;
    QString attribute(const QString &name, const QString &fallback) const;
    void setAttribute(const QString &name, const QString &value);  // keeps the position
    void removeAttribute(const QString &name);
};

struct FrxParseResult {
    std::optional<FrxNode> root;
    QString error;   // empty on success
};

FrxParseResult parseFrxXml(const QByteArray &bytes);
QByteArray writeFrxXml(const FrxNode &root);
