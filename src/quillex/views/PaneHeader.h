#pragma once

#include <QString>
#include <QWidget>

class ElidedLabel;
class QHBoxLayout;
class SymbolView;

// The header row both panes of the split start with: a symbol, a title (already
// localised), flexible space and the pane's trailing controls, on a faint fill with a
// hairline under it.
class PaneHeader : public QWidget
{
    Q_OBJECT

public:
    PaneHeader(const QString& symbol, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // Appends a control at the trailing end (the header takes it over).
    void addTrailing(QWidget* control);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolView* m_symbol = nullptr;
    ElidedLabel* m_title = nullptr;
    QHBoxLayout* m_row = nullptr;
};
