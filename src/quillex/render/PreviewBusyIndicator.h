#pragma once

#include <QWidget>

class PreviewController;
class QLabel;
class Spinner;

// Laid over the live preview: a spinner and a word on a small card at its top, shown while
// the preview's page has taken longer than a moment to show what it was given. The page itself
// cannot show it: MathJax typesets in one go, holding the page's script and painting until
// it ends. Passes the pointer through to the preview beneath it.
class PreviewBusyIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit PreviewBusyIndicator(PreviewController& controller, QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    Spinner* spinner() const { return m_spinner; }

    void retranslate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(bool slow);

    QWidget* m_card = nullptr;
    Spinner* m_spinner = nullptr;
    QLabel* m_label = nullptr;
};
