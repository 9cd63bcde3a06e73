#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class Switch;

// A switch with its label: a title at 11.5 over an explanation at 10.5 (tertiary,
// wrapping) on the left, the switch on the right, and what the row adds before it. The
// title and the explanation name the switch to a screen reader.
class SwitchRow : public QWidget
{
    Q_OBJECT

public:
    explicit SwitchRow(QWidget* parent = nullptr);

    Switch* toggle() const { return m_switch; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* explanationLabel() const { return m_explanation; }

    void setTexts(const QString& title, const QString& explanation);
    // A control that belongs to the switch (a test of what it turns on), between the texts
    // and the switch.
    void addAccessory(QWidget* widget);

private:
    Switch* m_switch = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_explanation = nullptr;
    QHBoxLayout* m_row = nullptr;
};
