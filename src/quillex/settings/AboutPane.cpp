/*
 * Creates the heading, the version line and the description without words and leaves all wording
 * to retranslate(), so a language switch can rewrite them without rebuilding the widgets.
 */
#include "settings/AboutPane.h"

#include "core/AppVersion.h"
#include "l10n/L10n.h"
#include "settings/PaneKit.h"
#include "settings/SectionTitle.h"
#include "ui/Style.h"

#include <QLabel>
#include <QVBoxLayout>

AboutPane::AboutPane(QWidget* parent)
    : QWidget(parent)
{
    auto* column = PaneKit::column(this, 6);
    m_heading = new SectionTitle(QStringLiteral("info.circle"), this);
    column->addWidget(m_heading);
    m_version = PaneKit::text(11.5, Style::textPrimary(), this);
    // A QLabel's text cannot be selected by default; this lets the version be marked with the
    // mouse and copied.
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_version);
    m_description = PaneKit::explanation(this);
    column->addWidget(m_description);
    retranslate();
}

void AboutPane::retranslate()
{
    m_heading->setTitle(L(QStringLiteral("关于")));
    m_version->setText(L10n::format(QStringLiteral("Quillex %@ · 公式截图识别工具"), AppVersion::display()));
    m_description->setText(L(QStringLiteral("截图 → LaTeX → 实时预览 → 一键复制。预览渲染使用本地 MathJax（SVG 输出），无需联网。")));
}
