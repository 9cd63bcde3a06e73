#include "ui/AlertLayout.h"

#include "ui/Style.h"

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>

namespace AlertLayout {

void apply(QMessageBox& box)
{
    if (auto* title = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        title->setFont(Style::font(13, Style::Weight::semibold));
    if (auto* message = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        message->setFont(Style::font(12));
    // Qt sizes a box to its title line; a spanning spacer keeps the text column wide enough.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(minimumTextWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(),
                      0, 1, grid->columnCount());
    }
}

} // namespace AlertLayout
