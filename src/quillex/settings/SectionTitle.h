#pragma once

#include <QWidget>

class QLabel;
class SymbolView;

// The heading that opens every settings pane: its symbol at 11 in the secondary colour,
// 5 apart from the title at 12 semibold.
class SectionTitle : public QWidget
{
    Q_OBJECT

public:
    explicit SectionTitle(const QString& symbol, QWidget* parent = nullptr);

    // An already translated title.
    void setTitle(const QString& title);
    QString title() const;

private:
    SymbolView* m_symbol = nullptr;
    QLabel* m_title = nullptr;
};
