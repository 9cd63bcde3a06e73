/*
 * Stores the two formats and the shown side, and emits changed() only when a setter receives a
 * value that differs from the stored one. setActive() goes through setLeft() or setRight(), so the
 * same test covers it.
 */
#include "word/NumberingEditor.h"

NumberingEditor::NumberingEditor(NumberSide side, const NumberingFormat& left, const NumberingFormat& right,
                                 QObject* parent)
    : QObject(parent), m_side(side), m_left(left), m_right(right)
{
}

void NumberingEditor::setSide(NumberSide side)
{
    if (m_side == side)
        return;
    m_side = side;
    emit changed();
}

void NumberingEditor::setLeft(const NumberingFormat& format)
{
    if (m_left == format)
        return;
    m_left = format;
    emit changed();
}

void NumberingEditor::setRight(const NumberingFormat& format)
{
    if (m_right == format)
        return;
    m_right = format;
    emit changed();
}

void NumberingEditor::setActive(const NumberingFormat& format)
{
    if (m_side == NumberSide::left)
        setLeft(format);
    else
        setRight(format);
}
