#pragma once

// Fills the sample records' entry points and commands: the "样品目录" tab and the picker.
void RegisterSamples();
