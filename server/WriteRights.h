#pragma once

#include "Sessions.h"

#include <QString>

enum class WriteKind { Insert, Update, Delete };

// The right code an operator needs to write a table ("01" + module + action),
// empty when only administrators may write it.
QString rightCodeFor(const QString &table, WriteKind kind);

// Empty when the session may write; else the refusal text for the client.
QString checkWriteRight(const Session &session, const QString &table, WriteKind kind);

// Code for a right the client names directly (administrators pass).
bool hasRight(const Session &session, const QString &code);

extern const QString AdministratorRightName;
extern const QString OperatorRightName;
