/*
 * Builds one clickable row per engine and keeps them in m_rows, which the lookups, the translation
 * and the redrawing all read. A click changes no widget here: it goes to the model, and the mark
 * moves once the settings emit engineChanged, which leads back to refresh(). The installer's
 * signals end in the same refresh(), so the marks and subtitles are worked out again from the
 * current state each time. retranslate() writes the fixed words first and then calls refresh() for
 * the rest.
 */
#include "settings/EnginePane.h"

#include "engines/PPFormulaModelLocation.h"
#include "engines/TexoModelInstaller.h"
#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "settings/PaneKit.h"
#include "settings/SectionTitle.h"
#include "stores/AppSettings.h"
#include "ui/HoverRow.h"
#include "ui/Style.h"
#include "ui/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// The installer pointer is dereferenced here and kept as a reference, so it must be set and, like
// the model, outlive the pane.
EnginePane::EnginePane(AppModel& model, const SettingsView::Services& services, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_installer(*services.installer)
{
    auto* column = PaneKit::column(this, 9);
    m_heading = new SectionTitle(QStringLiteral("cpu"), this);
    column->addWidget(m_heading);

    for (const EngineKind kind : EngineKinds::allCases()) {
        auto* row = new HoverRow(this);
        row->setObjectName(QStringLiteral("engine.") + EngineKinds::rawValue(kind));
        row->setCornerRadius(7);
        // Pointing at a row leaves its background alone; the tint is kept for the selected row.
        row->setHoverFill(Qt::transparent);
        row->setSelectedFill(Style::accent(0.08));
        auto* mark = new SymbolView(row);
        // The mark and both labels let mouse events through, so a click on them counts as a click
        // on the row.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* title = PaneKit::text(12.5, Style::textPrimary(), row);
        title->setFont(Style::font(12.5, Style::Weight::medium));
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* subtitle = PaneKit::text(11, Style::textSecondary(), row, true);
        subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* lines = new QVBoxLayout;
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        lines->addWidget(title);
        lines->addWidget(subtitle);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 6, 10, 6);
        line->setSpacing(9);
        // The stretch below the mark holds it at the top, level with the title, however tall the
        // two text lines grow.
        auto* markBox = new QVBoxLayout;
        markBox->setContentsMargins(0, 1, 0, 0);
        markBox->addWidget(mark);
        markBox->addStretch(1);
        line->addLayout(markBox);
        line->addLayout(lines, 1);
        // The kind is captured by value because the loop variable is gone by the time of a click.
        connect(row, &HoverRow::clicked, this, [this, kind] { m_model.chooseEngine(kind); });
        column->addWidget(row);
        // The entry holds plain pointers; the widgets belong to their Qt parents and are not
        // deleted through the list.
        m_rows.append({kind, row, mark, title, subtitle});
    }

    m_footnote = PaneKit::explanation(this);
    m_footnote->setContentsMargins(0, 2, 0, 0);
    column->addWidget(m_footnote);

    connect(&m_model.settings(), &AppSettings::engineChanged, this, &EnginePane::refresh);
    connect(&m_installer, &TexoModelInstaller::isDownloadingChanged, this, &EnginePane::refresh);
    connect(&m_installer, &TexoModelInstaller::statusTextChanged, this, &EnginePane::refresh);
    // Must follow the loop: it fills in the titles, marks and subtitles of the rows found in
    // m_rows.
    retranslate();
}

QString EnginePane::engineSubtitle(EngineKind kind, const TexoModelInstaller& installer)
{
    // The subtitle is translated before the suffix joins it; the whole then goes through
    // the sentence templates, which translate the suffix around it.
    switch (kind) {
    case EngineKind::texo:
        return L(EngineKinds::subtitle(kind)
                 + (installer.isInstalled() ? QStringLiteral(" · 已就绪") : QStringLiteral(" · 需下载 80MB")));
    case EngineKind::ppformula:
        return L(EngineKinds::subtitle(kind)
                 + (PPFormulaModelLocation::isInstalled(PPFormulaModelLocation::defaultDirectory())
                        ? QStringLiteral(" · 已就绪")
                        : QStringLiteral(" · 需放入模型文件")));
    // Nothing has to be installed for this engine, so no readiness suffix is added.
    case EngineKind::ai:
        return EngineKinds::subtitle(kind);
    }
    return {};
}

// The result points into m_rows, which is filled only in the constructor, so it stays valid as
// long as the pane. It is null for a kind without a row, and the three accessors pass that null
// on.
const EnginePane::Row* EnginePane::find(EngineKind kind) const
{
    for (const Row& r : m_rows) {
        if (r.kind == kind)
            return &r;
    }
    return nullptr;
}

HoverRow* EnginePane::row(EngineKind kind) const
{
    const Row* r = find(kind);
    return r ? r->row : nullptr;
}

QLabel* EnginePane::subtitleLabel(EngineKind kind) const
{
    const Row* r = find(kind);
    return r ? r->subtitle : nullptr;
}

SymbolView* EnginePane::mark(EngineKind kind) const
{
    const Row* r = find(kind);
    return r ? r->mark : nullptr;
}

void EnginePane::retranslate()
{
    m_heading->setTitle(L(QStringLiteral("识别引擎")));
    m_footnote->setText(L(QStringLiteral("快速识别离线秒出；混排识别对矩阵、多行更稳但更慢；AI 引擎最强但需联网。"
                                         "图片只用于识别，不会传给第三方（AI 引擎除外）。")));
    for (const Row& r : std::as_const(m_rows)) {
        r.title->setText(EngineKinds::title(r.kind));
        r.row->setAccessibleName(EngineKinds::title(r.kind));
    }
    refresh();
}

void EnginePane::refresh()
{
    // Read once before the loop, so all rows are compared with the same choice and the old mark is
    // cleared in the pass that sets the new one.
    const EngineKind chosen = m_model.settings().engine();
    for (const Row& r : std::as_const(m_rows)) {
        const bool selected = r.kind == chosen;
        r.row->setSelected(selected);
        r.mark->setSymbol(selected ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"), 13,
                          selected ? Style::accent() : Style::textSecondary());
        r.subtitle->setText(engineSubtitle(r.kind, m_installer));
        // Copied from the label just filled, so a screen reader gets the same readiness as the
        // eye.
        r.row->setAccessibleDescription(r.subtitle->text());
    }
}

void EnginePane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Nothing watches the model folders: readiness is read again whenever the pane shows.
    refresh();
}
