#pragma once

#include <QStringList>
#include <QWidget>

// A row of mutually exclusive segments of equal width on a grey track, the chosen one
// raised in white. Clicking a segment, or the arrow keys while it has focus, chooses it.
// Give it an accessible name (what it chooses); a screen reader reads the chosen segment
// as its value.
class SegmentedControl : public QWidget
{
    Q_OBJECT

public:
    enum class Size { regular, small };

    explicit SegmentedControl(QWidget* parent = nullptr);

    // Replaces the titles; the chosen index stays when it is still in range, else 0
    // (-1 without segments).
    void setSegments(const QStringList& titles);
    QStringList segments() const { return m_titles; }
    int count() const { return int(m_titles.size()); }
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    void setControlSize(Size size);
    Size controlSize() const { return m_size; }

    // Where segment `index` is drawn, in the control's coordinates.
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Any change of the chosen segment, also from code.
    void currentIndexChanged(int index);
    // A segment chosen by the user.
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(int index, bool byUser);
    void applyFont();

    QStringList m_titles;
    int m_current = -1;
    Size m_size = Size::regular;
};
