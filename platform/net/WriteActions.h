#pragma once

#include <QString>

// The actions that change data ("PR_Print" counts prints), with or without their trailing '/':
// the client gives them a request id, the server keeps their replies for repeats.
bool IsWriteAction(const QString &action);
