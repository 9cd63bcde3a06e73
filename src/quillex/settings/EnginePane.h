#pragma once

#include "core/Models.h"
#include "settings/SettingsView.h"

#include <QList>
#include <QWidget>

class AppModel;
class HoverRow;
class QLabel;
class SectionTitle;
class SymbolView;
class TexoModelInstaller;

// The engine pane: one row per engine with its readiness, the chosen one marked; a click
// chooses the engine for the next recognition (ready or not) and names it in the status bar.
class EnginePane : public QWidget
{
    Q_OBJECT

public:
    EnginePane(AppModel& model, const SettingsView::Services& services, QWidget* parent = nullptr);

    // The second line of an engine's row: its subtitle and, for the local engines, whether
    // their model files are in place.
    static QString engineSubtitle(EngineKind kind, const TexoModelInstaller& installer);

    HoverRow* row(EngineKind kind) const;
    QLabel* subtitleLabel(EngineKind kind) const;
    SymbolView* mark(EngineKind kind) const;
    QLabel* footnote() const { return m_footnote; }

    void retranslate();
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Row
    {
        EngineKind kind;
        HoverRow* row;
        SymbolView* mark;
        QLabel* title;
        QLabel* subtitle;
    };

    const Row* find(EngineKind kind) const;

    AppModel& m_model;
    TexoModelInstaller& m_installer;
    SectionTitle* m_heading = nullptr;
    QList<Row> m_rows;
    QLabel* m_footnote = nullptr;
};
