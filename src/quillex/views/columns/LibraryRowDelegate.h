#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QStyledItemDelegate>

// Paints the library list's entries: section headers, formula rows (title over LaTeX, an
// optional stage badge, the hover fill) and the two no-match lines. Every measure is taken
// once.
class LibraryRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int listInset = 8;   // left and right
    static constexpr int listTop = 2;     // above the first entry
    static constexpr int listBottom = 8;  // below the last entry
    static constexpr int entryGap = 1;    // between entries

    explicit LibraryRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The width the list gives its entries: the no-match lines wrap to it.
    void setListWidth(int width) { m_listWidth = width; }

    // The entry's own rectangle inside its item rectangle (without list insets and gaps).
    static QRect entryRect(const QRect& itemRect, const QModelIndex& index);

private:
    int contentHeight(int kind) const;
    // The two no-match lines as wrapped at the entry width.
    QRect noMatchLine(const QFontMetrics& metrics, const QString& text, int width) const;

    int m_listWidth = 232;

    QFont m_headerFont;
    QFont m_titleFont;
    QFont m_latexFont;
    QFont m_badgeFont;
    QFont m_noMatchFont;
    QFont m_noMatchHintFont;
    QFontMetrics m_header;
    QFontMetrics m_title;
    QFontMetrics m_latex;
    QFontMetrics m_badge;
    QFontMetrics m_noMatch;
    QFontMetrics m_noMatchHint;
};
