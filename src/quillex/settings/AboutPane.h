#pragma once

#include <QWidget>

class QLabel;
class SectionTitle;

// The about pane: the version line and what the program does.
class AboutPane : public QWidget
{
    Q_OBJECT

public:
    explicit AboutPane(QWidget* parent = nullptr);

    QLabel* versionLine() const { return m_version; }
    QLabel* description() const { return m_description; }

    void retranslate();

private:
    SectionTitle* m_heading = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_description = nullptr;
};
