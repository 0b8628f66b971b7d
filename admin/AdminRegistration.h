#pragma once

// The windows and entry points of the organisation and administration subsystem.
void RegisterAdmin();
