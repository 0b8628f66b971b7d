#pragma once

class QTextEdit;
class QWidget;

// A memo that takes at most maxLength characters, as a line edit's maximum length: what is
// typed or pasted past it is cut where it went in, and a text set past it is cut at its end;
// never inside a character of two code units.
void SetMaxLength(QTextEdit &edit, int maxLength);

// Every memo under form with the property "maxLength" (set in its form file) takes that limit.
void LimitMemos(QWidget &form);
