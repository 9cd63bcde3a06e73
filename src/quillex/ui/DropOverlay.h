#pragma once

#include <QString>
#include <QWidget>

// The drop hint laid over a drop target while a drag hovers it: a rounded, dashed accent
// border on a faint accent fill, inset 6 px from the overlay's edges, with one line of
// accent text in the middle. It lets every mouse and drag event through to the target.
class DropOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit DropOverlay(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    static constexpr int inset = 6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
