#pragma once

#include <QString>

#include <functional>

// A text that stays on screen, kept as the way to make it rather than as what L() gave when
// it was made: shown again after the interface language was switched, it reads in the new
// one. A text shown once and soon replaced (a status line) needs none of this.
class LocalText
{
public:
    LocalText() = default;
    // Made anew each time it is shown: `make` looks its texts up as it goes (values such as
    // a file name or an error are captured, their words looked up only then).
    explicit LocalText(std::function<QString()> make);

    // A Chinese source text, looked up whole when shown: a sentence template finds a value
    // joined into it ("图片 " + a file name).
    static LocalText of(const QString& source);

    // The text in the language in force; empty for a default-made one.
    QString text() const;

private:
    std::function<QString()> m_make;
};
