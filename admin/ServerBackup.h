#pragma once

class QWidget;

// "备份数据": the server backs its database up on its own computer, under the wait box of form
// (the main window). The backup goes through the write step: one that got no answer is said to be unknown and
// sent again under its request id, so that the server answers it with its first reply and makes
// no second backup; that answer is told then. An administrator is offered the file's download.
void StartBackup(QWidget *form);

// Puts the backup command into the main window's command table.
void RegisterServerBackup();
