#pragma once

#include "WriteOnce.h"

// Writes that a test sends itself, to set a case up or to change the server behind a window's
// back, go out as a write step sends them: the window suites fail on a write sent outside one
// (ItemViewWarnings.cpp). One scope on the thread that sends them.
class TestWriteScope {
public:
    TestWriteScope() = default;
    TestWriteScope(const TestWriteScope &) = delete;
    TestWriteScope &operator=(const TestWriteScope &) = delete;

private:
    WriteIds ids_;
    WriteAttempt attempt_{ids_};
};
