#pragma once

#include "formats/NumberingFormat.h"

#include <QObject>

// What the numbering panel edits: the two equation-number formats and the side whose format
// is shown. Made afresh for every opening of the panel. Main thread only.
class NumberingEditor : public QObject
{
    Q_OBJECT

public:
    NumberingEditor(NumberSide side, const NumberingFormat& left, const NumberingFormat& right,
                    QObject* parent = nullptr);

    NumberSide side() const { return m_side; }
    void setSide(NumberSide side);
    const NumberingFormat& left() const { return m_left; }
    void setLeft(const NumberingFormat& format);
    const NumberingFormat& right() const { return m_right; }
    void setRight(const NumberingFormat& format);

    // The format of the side shown: every control of the panel edits this one.
    const NumberingFormat& active() const { return m_side == NumberSide::left ? m_left : m_right; }
    void setActive(const NumberingFormat& format);

signals:
    void changed();

private:
    NumberSide m_side;
    NumberingFormat m_left;
    NumberingFormat m_right;
};
