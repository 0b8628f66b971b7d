#pragma once

// What every window of the client shares: the application's name, its icon, its font and
// Chinese in Qt's own dialogs whatever the system's locale, dialogs over their owners.
// Needs the QApplication; called once at start-up.
//
// No display name is set: the toolkit would append it to every window caption, and the
// client's captions ("提示", "询问", "系统登陆") stand alone.
void ApplyApplicationLook();
