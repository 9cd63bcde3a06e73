/*
 * Paints a history row by hand and tells the list how tall it is. sizeHint() adds the list's end
 * insets and gaps to the fixed row height, and rowRect() takes the same amounts off again, so the
 * two must change together. paint() works from that inner rectangle: fill, thumbnail cell, two
 * lines of text, focus ring. Texts and states come through the model's roles, while the picture is
 * asked of the shared thumbnails with the whole record.
 */
#include "views/columns/HistoryRowDelegate.h"

#include "ui/Style.h"
#include "ui/Symbols.h"
#include "views/columns/HistoryListModel.h"
#include "views/columns/HistoryThumbnails.h"
#include "views/columns/SidebarParts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace {

constexpr int padH = 6;
constexpr int padV = 5;
constexpr int cellGap = 8;
constexpr int lineGap = 2;
constexpr int detailGap = 4;

} // namespace

HistoryRowDelegate::HistoryRowDelegate(HistoryThumbnails& thumbnails, QObject* parent)
    : QStyledItemDelegate(parent),
      m_thumbnails(thumbnails),
      m_titleFont(Style::monospaceFont(11.5)),
      m_detailFont(Style::font(9.5)),
      m_title(m_titleFont),
      m_detail(m_detailFont)
{
    // The taller of the cell and the text block decides. With lines of 14 and 12 the text needs 14
    // + 2 + 12 = 28, so the cell's 30 wins and the row is 40 high.
    m_rowHeight = std::max(thumbnailHeight, m_title.height() + lineGap + m_detail.height()) + 2 * padV;
}

QRect HistoryRowDelegate::rowRect(const QRect& itemRect, const QModelIndex& index)
{
    const bool first = index.row() == 0;
    const bool last = index.data(HistoryListModel::LastRowRole).toBool();
    // The first row also gives up the space above the list, and the last has the end inset below
    // it in place of the gap.
    return itemRect.adjusted(listInset, first ? listEndInset : 0, -listInset, last ? -listEndInset : -rowGap);
}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const bool first = index.row() == 0;
    const bool last = index.data(HistoryListModel::LastRowRole).toBool();
    // For a row height of 40, the first of several items is 46 high, a middle one 42, the last 44
    // and a sole one 48.
    return QSize(0, m_rowHeight + (first ? listEndInset : 0) + (last ? listEndInset : rowGap));
}

void HistoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The record is read from the model directly, so a list showing it through a proxy model would
    // paint nothing.
    const auto* model = qobject_cast<const HistoryListModel*>(index.model());
    if (!model)
        return;
    const HistoryItem& item = model->record(index.row());
    const QRect row = rowRect(option.rect, index);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Selection is tested first, so a selected row keeps its fill under the pointer.
    if (index.data(HistoryListModel::SelectedRole).toBool())
        SidebarParts::fillRounded(*painter, row, 6, Style::accent(0.16));
    else if (index.data(HistoryListModel::HoveredRole).toBool())
        SidebarParts::fillRounded(*painter, row, 6, Style::primary(0.055));

    // Thumbnail cell.
    const QRect cell(row.left() + padH, row.top() + (row.height() - thumbnailHeight) / 2, thumbnailWidth, thumbnailHeight);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(cell), 5, 5);
    painter->fillPath(clip, Style::textBackground());
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    const QPixmap picture = m_thumbnails.thumbnail(item, dpr);
    if (!picture.isNull()) {
        const QSizeF shown = picture.deviceIndependentSize();
        const QRectF inner = QRectF(cell).adjusted(thumbnailInset, thumbnailInset, -thumbnailInset, -thumbnailInset);
        // Fitted into the 30 by 26 area inside the insets without distortion: a picture of 60 by
        // 13 is shown at 30 by 6.5.
        const QSizeF fitted = shown.scaled(inner.size(), Qt::KeepAspectRatio);
        const QRectF target(inner.center().x() - fitted.width() / 2, inner.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        // An inner save, so the clip and the smoothing end with the picture and do not reach the
        // text.
        painter->save();
        painter->setClipPath(clip);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // The target is in logical pixels but the source rectangle is in the pixmap's own, hence
        // size() here and the device-independent size above.
        painter->drawPixmap(target, picture, QRectF(QPointF(0, 0), picture.size()));
        painter->restore();
    } else {
        const QPixmap symbol = Symbols::pixmap(QStringLiteral("function"), 12, Style::textTertiary(),
                                               Style::Weight::regular, dpr);
        const QSizeF side = symbol.deviceIndependentSize();
        painter->drawPixmap(QPointF(cell.center().x() + 0.5 - side.width() / 2, cell.center().y() + 0.5 - side.height() / 2),
                            symbol);
    }

    // Two lines, centred together beside the cell.
    const int textLeft = cell.right() + 1 + cellGap;
    // QRect::right() is inclusive, hence the added 1. A row from 8 to 207 puts the text at 56 and
    // leaves 207 - 6 - 56 + 1 = 146; a row too narrow gives 0.
    const int textWidth = std::max(0, row.right() - padH - textLeft + 1);
    const int blockHeight = m_title.height() + lineGap + m_detail.height();
    const int top = row.top() + (row.height() - blockHeight) / 2;

    painter->setFont(m_titleFont);
    painter->setPen(Style::textPrimary());
    const QString title = m_title.elidedText(index.data(HistoryListModel::TitleRole).toString(), Qt::ElideMiddle,
                                             textWidth);
    // drawText() takes a point on the baseline, so the ascent is added to the line's top.
    painter->drawText(QPoint(textLeft, top + m_title.ascent()), title);

    painter->setFont(m_detailFont);
    painter->setPen(Style::textSecondary());
    const QFontMetrics& detail = m_detail;
    const QString engine = index.data(HistoryListModel::EngineRole).toString();
    const QString age = index.data(HistoryListModel::AgeRole).toString();
    const QString dot = QStringLiteral("·");
    const int baseline = top + m_title.height() + lineGap + m_detail.ascent();
    // The age and the dot keep their room; a long engine name gives way.
    const int tail = detail.horizontalAdvance(dot) + detail.horizontalAdvance(age) + 2 * detailGap;
    // With 146 to share, a dot of 3 and an age of 40, the tail takes 51 and the engine may use 95.
    const QString shownEngine = detail.elidedText(engine, Qt::ElideRight, std::max(0, textWidth - tail));
    int x = textLeft;
    painter->drawText(QPoint(x, baseline), shownEngine);
    x += detail.horizontalAdvance(shownEngine) + detailGap;
    painter->drawText(QPoint(x, baseline), dot);
    x += detail.horizontalAdvance(dot) + detailGap;
    // Elided against what is really left, which matters once the row is too narrow even for the
    // tail.
    painter->drawText(QPoint(x, baseline), detail.elidedText(age, Qt::ElideRight, std::max(0, textLeft + textWidth - x)));
    if (option.state & QStyle::State_HasFocus)
        SidebarParts::strokeFocusRing(*painter, row, 6);
    painter->restore();
}
