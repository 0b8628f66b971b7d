#pragma once

// The shell's own windows behind the main window's commands and its entry points.
void RegisterShell();
