#pragma once

// The entry points of the shared lookups and the grid configuration.
void RegisterLookups();
