#include "FrxXml.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

std::optional<QString> FrxNode::attribute(const QString &name) const
{
    for (const auto &a : attributes)
        if (a.first == name)
            return a.second;
    return std::nullopt;
}

QString FrxNode::attribute(const QString &name, const QString &fallback) const
{
    return attribute(name).value_or(fallback);
}

void FrxNode::setAttribute(const QString &name, const QString &value)
{
    for (auto &a : attributes)
        if (a.first == name) {
            a.second = value;
            return;
        }
    attributes.append({name, value});
}

void FrxNode::removeAttribute(const QString &name)
{
    attributes.removeIf([&](const auto &a) { return a.first == name; });
}

// Templates nest a few levels; a hostile file must not exhaust the stack.
static constexpr int kMaxDepth = 64;

static FrxNode readElement(QXmlStreamReader &reader, int depth)
{
    FrxNode node;
    node.tag = reader.name().toString();
    for (const auto &a : reader.attributes())
        node.attributes.append({a.qualifiedName().toString(), a.value().toString()});
    if (depth >= kMaxDepth) {
        reader.raiseError(QStringLiteral("elements nested too deeply"));
        return node;
    }
    while (reader.readNextStartElement())
        node.children.append(readElement(reader, depth + 1));
    return node;
}

FrxParseResult parseFrxXml(const QByteArray &bytes)
{
    QXmlStreamReader reader(bytes);
    FrxParseResult result;
    if (!reader.readNextStartElement()) {
        result.error = reader.hasError() ? reader.errorString() : QStringLiteral("no root element");
        return result;
    }
    FrxNode root = readElement(reader, 0);
    if (reader.hasError()) {
        result.error = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
        return result;
    }
    result.root = std::move(root);
    return result;
}

static void writeElement(QXmlStreamWriter &writer, const FrxNode &node)
{
    writer.writeStartElement(node.tag);
    for (const auto &a : node.attributes)
        writer.writeAttribute(a.first, a.second);
    for (const auto &child : node.children)
        writeElement(writer, child);
    writer.writeEndElement();
}

QByteArray writeFrxXml(const FrxNode &root)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(1);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writeElement(writer, root);
    writer.writeEndDocument();
    return out;
}
