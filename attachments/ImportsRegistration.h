#pragma once

// The main window's import commands.
void RegisterImports();
