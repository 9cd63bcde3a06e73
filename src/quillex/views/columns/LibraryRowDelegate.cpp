/*
 * Measures and paints the rows of a formula list. sizeHint() adds an entry's content height to the
 * gaps around it, and paint() takes the same gaps off again through entryRect() before drawing.
 * The two passes share constants and font metrics but no stored layout, so a padding changed in
 * one has to change in the other, or text runs out of its row. The wrapped no-match lines also
 * depend on setListWidth() matching the width the rows are really given.
 */
#include "views/columns/LibraryRowDelegate.h"

#include "l10n/L10n.h"
#include "ui/ElidedLabel.h"
#include "ui/Style.h"
#include "views/columns/LibraryListModel.h"
#include "views/columns/SidebarParts.h"

#include <QPainter>

namespace {

constexpr int headerPadH = 6;
constexpr int headerTop = 9;
constexpr int headerBottom = 3;
constexpr int rowPadH = 6;
constexpr int rowPadV = 4;
constexpr int lineGap = 2;
constexpr int badgeGap = 6;
constexpr int badgePadH = 4;
constexpr int badgePadV = 1;
constexpr int noMatchTop = 24;
constexpr int noMatchGap = 4;
// A title size of 11.5 may go down to 11.5 * 0.8 = 9.2; a title still too wide then is elided.
constexpr qreal titleMinimumScale = 0.8;

QString noMatchTitle()
{
    return L(QStringLiteral("没有匹配的公式"));
}

QString noMatchHint()
{
    return L(QStringLiteral("换个说法试试：面积、勾股、求导"));
}

LibraryEntry::Kind kindOf(const QModelIndex& index)
{
    return LibraryEntry::Kind(index.data(LibraryListModel::KindRole).toInt());
}

} // namespace

// Members are initialized in the order the class declares them, so the fonts must stay declared
// before the metrics built from them.
LibraryRowDelegate::LibraryRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent),
      m_headerFont(Style::font(9.5, Style::Weight::semibold)),
      m_titleFont(Style::font(11.5)),
      m_latexFont(Style::monospaceFont(9.5)),
      m_badgeFont(Style::font(9)),
      m_noMatchFont(Style::font(11)),
      m_noMatchHintFont(Style::font(10)),
      m_header(m_headerFont),
      m_title(m_titleFont),
      m_latex(m_latexFont),
      m_badge(m_badgeFont),
      m_noMatch(m_noMatchFont),
      m_noMatchHint(m_noMatchHintFont)
{
}

// Height without insets or gaps, summed in the order paint() draws. With a title line of 14 and a
// LaTeX line of 12, a formula takes 4 + 14 + 2 + 12 + 4 = 36.
int LibraryRowDelegate::contentHeight(int kind) const
{
    switch (LibraryEntry::Kind(kind)) {
    case LibraryEntry::Kind::header: return headerTop + m_header.height() + headerBottom;
    case LibraryEntry::Kind::formula: return rowPadV + m_title.height() + lineGap + m_latex.height() + rowPadV;
    case LibraryEntry::Kind::noMatch: {
        // Has to equal the r.width() paint() wraps to: 232 - 2 * 8 = 216. A different width could
        // wrap to another number of lines than were measured.
        const int width = m_listWidth - 2 * listInset;
        return noMatchTop + noMatchLine(m_noMatch, noMatchTitle(), width).height() + noMatchGap
            + noMatchLine(m_noMatchHint, noMatchHint(), width).height();
    }
    }
    return 0;
}

// The 10000 only leaves room for as many lines as wrapping needs; callers use the height alone.
// The width is held to at least 1 for a list narrower than its insets.
QRect LibraryRowDelegate::noMatchLine(const QFontMetrics& metrics, const QString& text, int width) const
{
    return metrics.boundingRect(QRect(0, 0, std::max(1, width), 10000), Qt::AlignHCenter | Qt::TextWordWrap, text);
}

QRect LibraryRowDelegate::entryRect(const QRect& itemRect, const QModelIndex& index)
{
    const bool first = index.data(LibraryListModel::FirstRole).toBool();
    const bool last = index.data(LibraryListModel::LastRole).toBool();
    return itemRect.adjusted(listInset, first ? listTop : 0, -listInset, last ? -listBottom : -entryGap);
}

QSize LibraryRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const bool first = index.data(LibraryListModel::FirstRole).toBool();
    const bool last = index.data(LibraryListModel::LastRole).toBool();
    // Must mirror entryRect(): a middle row adds 0 + 1, a sole row 2 + 8. The width of 0 leaves it
    // to the list to stretch rows across its viewport.
    return QSize(0, contentHeight(int(kindOf(index))) + (first ? listTop : 0) + (last ? listBottom : entryGap));
}

void LibraryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect r = entryRect(option.rect, index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (kindOf(index)) {
    case LibraryEntry::Kind::header: {
        painter->setFont(m_headerFont);
        painter->setPen(Style::textTertiary());
        const int width = r.width() - 2 * headerPadH;
        // drawText() with a point places the baseline there, hence the ascent added to the top.
        painter->drawText(QPoint(r.left() + headerPadH, r.top() + headerTop + m_header.ascent()),
                          m_header.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
        break;
    }
    case LibraryEntry::Kind::formula: {
        if (index.data(LibraryListModel::HoveredRole).toBool())
            SidebarParts::fillRounded(*painter, r, 5, Style::primary(0.055));
        const QString badge = index.data(LibraryListModel::BadgeRole).toString();
        // QRect::right() is the last pixel inside, so 1 is added for the edge: left 8 and width
        // 216 give 223 + 1 - 6 = 218.
        int right = r.right() + 1 - rowPadH;
        if (!badge.isEmpty()) {
            const int w = m_badge.horizontalAdvance(badge) + 2 * badgePadH;
            const int h = m_badge.height() + 2 * badgePadV;
            const QRect capsule(right - w, r.top() + (r.height() - h) / 2, w, h);
            SidebarParts::fillCapsule(*painter, capsule, Style::primary(0.06));
            painter->setFont(m_badgeFont);
            painter->setPen(Style::textTertiary());
            painter->drawText(QPoint(capsule.left() + badgePadH, capsule.top() + badgePadV + m_badge.ascent()), badge);
            // The text ends before the badge. A capsule 28 wide ending at 218 starts at 190, so
            // the text stops at 184, and from left 14 has 170 instead of 204.
            right = capsule.left() - badgeGap;
        }
        const int left = r.left() + rowPadH;
        const int width = std::max(0, right - left);
        const int top = r.top() + rowPadV;
        // A long (English) title shrinks a little before it is cut.
        const QString title = index.data(Qt::DisplayRole).toString();
        const QFont titleFont = ElidedLabel::fittingFont(m_titleFont, title, width, titleMinimumScale);
        painter->setFont(titleFont);
        painter->setPen(Style::textPrimary());
        // The baseline comes from the full-size metrics, so a shrunk title stays level with other
        // rows; eliding needs the metrics of the font actually drawn.
        painter->drawText(QPoint(left, top + m_title.ascent()),
                          QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, width));
        painter->setFont(m_latexFont);
        painter->setPen(Style::textSecondary());
        painter->drawText(QPoint(left, top + m_title.height() + lineGap + m_latex.ascent()),
                          m_latex.elidedText(index.data(LibraryListModel::LatexRole).toString(), Qt::ElideMiddle, width));
        if (option.state & QStyle::State_HasFocus)
            SidebarParts::strokeFocusRing(*painter, r, 5);
        break;
    }
    case LibraryEntry::Kind::noMatch: {
        const int firstHeight = noMatchLine(m_noMatch, noMatchTitle(), r.width()).height();
        const QRect first(r.left(), r.top() + noMatchTop, r.width(), firstHeight);
        painter->setFont(m_noMatchFont);
        painter->setPen(Style::textSecondary());
        painter->drawText(first, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, noMatchTitle());
        const QRect second(r.left(), first.bottom() + 1 + noMatchGap, r.width(),
                           noMatchLine(m_noMatchHint, noMatchHint(), r.width()).height());
        painter->setFont(m_noMatchHintFont);
        painter->setPen(Style::textTertiary());
        painter->drawText(second, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, noMatchHint());
        break;
    }
    }
    painter->restore();
}
