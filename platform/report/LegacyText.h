#pragma once

#include <QByteArray>
#include <QString>

// Values that are not UTF-8 in a file declared UTF-8: older designers wrote them in the
// Windows code page of their machine, Chinese (GB18030) or Western (Windows-1252). Each
// value is read in the code page its bytes allow; where both allow them, in the one the
// other values of the file prove; where nothing decides, it is a guess, and said so.
class LegacyText {
public:
    enum class CodePage { Chinese, Western };

    struct Decoded {
        QString text;
        CodePage codePage = CodePage::Chinese;
        bool guessed = false;
    };

    // Gathers what the values of the whole file prove.
    explicit LegacyText(const QByteArray &file);

    Decoded decode(const QByteArray &value) const;

private:
    void count(bool chinese, bool western, int delta);

    int chineseOnly_ = 0;   // values that only read as Chinese
    int westernOnly_ = 0;   // values that only read as Western
};

// The text a guess is reported with.
QString legacyGuessNote(const LegacyText::Decoded &decoded);
