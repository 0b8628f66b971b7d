#pragma once

class QWidget;

// The refresh commands of the ribbon's "工具" (刷新视图, 刷新主键值, 刷新首拼码, 刷新电脑时间):
// the job under the form's wait box, its outcome in a tip ("刷新成功！" when the job says
// nothing). The server's jobs go through the write step: one that got no answer is said to be
// unknown and sent again under its request id until the server answers, and that answer is
// told then.
void StartRefresh(QWidget *form, int refreshMode);

// Puts the refresh commands into the main window's command table.
void RegisterServerRefresh();
