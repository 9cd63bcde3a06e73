#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QStyledItemDelegate>

class HistoryThumbnails;

// Paints one history row: the thumbnail cell, the first line of the LaTeX and the engine
// with the age, on the selection or hover fill. Only visible rows are painted; every
// measure is taken once, so a repaint does no layout work.
class HistoryRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // List and row geometry, in device-independent pixels.
    static constexpr int listInset = 8;     // left and right of the rows
    static constexpr int listEndInset = 4;  // above the first row and below the last
    static constexpr int rowGap = 2;        // between rows
    static constexpr int thumbnailWidth = 34;
    static constexpr int thumbnailHeight = 30;
    static constexpr int thumbnailInset = 2;

    explicit HistoryRowDelegate(HistoryThumbnails& thumbnails, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The rounded row inside an item's rectangle (without the list insets and gaps).
    static QRect rowRect(const QRect& itemRect, const QModelIndex& index);
    int rowHeight() const { return m_rowHeight; }

private:
    HistoryThumbnails& m_thumbnails;
    QFont m_titleFont;
    QFont m_detailFont;
    QFontMetrics m_title;
    QFontMetrics m_detail;
    int m_rowHeight = 0;
};
