#include "views/StatusBar.h"

#include "stores/AppSettings.h"
#include "core/Graphemes.h"
#include "core/Log.h"
#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "ui/ElidedLabel.h"
#include "ui/MenuButton.h"
#include "ui/StatusDot.h"
#include "ui/Style.h"
#include "ui/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>

StatusBar::StatusBar(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_dot = new StatusDot(5, this);
    m_dot->setObjectName(QStringLiteral("statusDot"));
    m_status = new ElidedLabel(this);
    m_status->setObjectName(QStringLiteral("statusLine"));
    m_status->setFont(Style::font(10.5));
    m_status->setTextColor(Style::textSecondary());

    m_engine = new MenuButton(this);
    m_engine->setObjectName(QStringLiteral("engineMenuButton"));
    m_engine->setFontPoints(10.5);
    m_engine->setContentColor(Style::textSecondary());
    m_engine->setSpacing(3);
    m_engine->setTrailingSymbol(QStringLiteral("chevron.up.chevron.down"), 7, Style::Weight::semibold, Style::textTertiary());
    m_menu = new QMenu(m_engine);
    m_engine->setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &StatusBar::rebuildEngineMenu);

    m_separator = new QLabel(QStringLiteral("·"), this);
    m_separator->setFont(Style::font(10));
    Style::setTextColor(m_separator, Style::textTertiary());
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("characterCount"));
    m_count->setFont(Style::font(10.5));
    Style::setTextColor(m_count, Style::textTertiary());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(8);
    row->addWidget(m_dot);
    row->addWidget(m_status, 1);
    row->addWidget(m_engine);
    row->addWidget(m_separator);
    row->addWidget(m_count);

    connect(&model, &AppModel::isRecognizingChanged, this, &StatusBar::refresh);
    connect(&model, &AppModel::statusMessageChanged, this, &StatusBar::refresh);
    connect(&model, &AppModel::latexChanged, this, &StatusBar::refreshCount);
    // The label and the check mark follow the setting wherever it was changed.
    connect(&model.settings(), &AppSettings::engineChanged, this, &StatusBar::retranslate);
    retranslate();
}

void StatusBar::refresh()
{
    // A failure shown beside a green dot would read as all well.
    const bool failed = m_model.statusTone() == AppModel::StatusTone::failure;
    m_dot->setColor(m_model.isRecognizing() ? Style::orange() : failed ? Style::red() : Style::green(0.75));
    const QString status = m_model.statusMessage();
    if (status == m_status->text())
        return;
    m_status->setText(status);
    // Every status shown goes into the log too: one replaced a moment later is still on record.
    WordBridge::log(QStringLiteral("status: ") + status);
}

void StatusBar::refreshCount()
{
    // Counted only when the text changes: a status message leaves a long text alone.
    m_count->setText(L(QString::number(Graphemes::countOf(m_model.latex())) + QStringLiteral(" 字符")));
}

void StatusBar::rebuildEngineMenu()
{
    m_menu->clear();
    const EngineKind current = m_model.settings().engine();
    for (const EngineKind kind : EngineKinds::allCases()) {
        QAction* item = m_menu->addAction(EngineKinds::title(kind));
        if (kind == current)
            item->setIcon(Symbols::icon(QStringLiteral("checkmark"), 12, Style::textPrimary()));
        connect(item, &QAction::triggered, this, [this, kind] {
            // Also for the engine already chosen: the label is written again. The picture is
            // not recognised again; that is the strip's button.
            m_model.chooseEngine(kind);
        });
    }
}

void StatusBar::retranslate()
{
    const EngineKind current = m_model.settings().engine();
    m_engine->setText(EngineKinds::title(current));
    m_engine->setToolTip(EngineKinds::subtitle(current));
    // The menu is made as it opens.
    refresh();
    refreshCount();
}

void StatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Style::primary(0.028));
    painter.fillRect(QRect(0, 0, width(), 1), Style::primary(0.06));
}
