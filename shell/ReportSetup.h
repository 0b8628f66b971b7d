#pragma once

class ReportFunctions;

// The report functions templates may call: AmtToCN (amount to Chinese capital money text),
// NumToCN (digits to capital digits) and AmtToNum (the digit of an amount at a place).
void RegisterReportFunctions(ReportFunctions &functions);
