#pragma once

#include "l10n/LocalText.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class AboutPane;
class ActionButton;
class AIServicePane;
class AppModel;
class DoubleClickWatcher;
class EnginePane;
class GeneralPane;
class HotKeyManager;
class HoverRow;
class L10nSettings;
class PPFormulaModelPane;
class QLabel;
class QScrollArea;
class SymbolView;
class TexoModelPane;
class TexoModelInstaller;
class WordHost;
class WordPane;

// The settings sheet's content: the pane sidebar (200 wide) beside a scrolling detail area
// that shows the chosen pane, 660 x 520 in all (taller where English texts need it). It stores nothing of its own: the panes
// read and write the settings, the language setting and the services they call, and keep
// only what one opening needs (notes, the connection test, the recorder). Made anew for
// every opening, so it starts with no notes, on the engine pane unless the model asks for
// another (AppModel::settingsPane(), a sheet opened to mend something). Every text is looked
// up again when the interface language changes. "Done" (Return, unless a focused button
// takes it) closes its window. The sidebar's rows and the engine rows move with the arrow
// keys; a sheet opened to mend something starts with the keyboard on that pane.
// Main thread only.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    enum class Pane { engine, texo, ppformula, ai, word, general, about };

    // The state of the AI connection test.
    struct TestState
    {
        enum class Kind { idle, running, success, failure };
        Kind kind = Kind::idle;
        // Success and failure only; it stays in the pane through a switch of the language.
        LocalText text;

        static TestState idle() { return {}; }
        static TestState running() { return {Kind::running, {}}; }
        static TestState success(const LocalText& text) { return {Kind::success, text}; }
        static TestState failure(const LocalText& text) { return {Kind::failure, text}; }
        // Alike when they show alike.
        bool operator==(const TestState& other) const { return kind == other.kind && text.text() == other.text.text(); }
    };

    // What the sheet reaches outside itself; members left empty take the process-wide ones.
    struct Services
    {
        TexoModelInstaller* installer = nullptr;
        HotKeyManager* hotKeys = nullptr;
        WordHost* word = nullptr;
        L10nSettings* language = nullptr;
        DoubleClickWatcher* doubleClick = nullptr;
    };

    static constexpr int sheetWidth = 660;
    static constexpr int sheetHeight = 520;
    static constexpr int sidebarWidth = 200;
    // The width a pane has: the detail area beside the sidebar and its divider, inset 20.
    static constexpr int paneWidth = sheetWidth - sidebarWidth - 1 - 2 * 20;

    explicit SettingsView(AppModel& model, QWidget* parent = nullptr);
    SettingsView(AppModel& model, Services services, QWidget* parent = nullptr);
    ~SettingsView() override;

    // The panes in sidebar order; raw values are the case names.
    static QList<Pane> allPanes();
    static QString rawValue(Pane pane);
    static std::optional<Pane> pane(const QString& rawValue);
    static QString title(Pane pane); // through L()
    static QString symbol(Pane pane);

    Pane selectedPane() const { return m_selected; }
    void setSelectedPane(Pane pane);

    EnginePane* enginePane() const { return m_engine; }
    TexoModelPane* texoPane() const { return m_texo; }
    PPFormulaModelPane* ppformulaPane() const { return m_ppformula; }
    AIServicePane* aiPane() const { return m_ai; }
    WordPane* wordPane() const { return m_word; }
    GeneralPane* generalPane() const { return m_general; }
    AboutPane* aboutPane() const { return m_about; }
    QWidget* paneWidget(Pane pane) const;

    HoverRow* sidebarRow(Pane pane) const;
    QLabel* sidebarTitle(Pane pane) const;
    QLabel* heading() const { return m_heading; }
    ActionButton* doneButton() const { return m_done; }
    QScrollArea* detailArea() const { return m_detail; }

signals:
    void selectedPaneChanged(SettingsView::Pane pane);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildSidebar(QWidget* sidebar);
    void showSelection();
    void retranslate();
    // The height that shows the tallest pane whole, and the sheet at it (never below 520).
    int fittingHeight() const;
    void fitPanes();
    // The first keyboard stop of a sheet shown to mend something.
    void placeFocus();

    AppModel& m_model;
    Services m_services;
    Pane m_selected = Pane::engine;
    bool m_fitPending = false;
    bool m_focusOnPane = false;

    QLabel* m_heading = nullptr;
    ActionButton* m_done = nullptr;
    QList<HoverRow*> m_rows;
    QList<SymbolView*> m_rowSymbols;
    QList<QLabel*> m_rowTitles;
    QScrollArea* m_detail = nullptr;
    EnginePane* m_engine = nullptr;
    TexoModelPane* m_texo = nullptr;
    PPFormulaModelPane* m_ppformula = nullptr;
    AIServicePane* m_ai = nullptr;
    WordPane* m_word = nullptr;
    GeneralPane* m_general = nullptr;
    AboutPane* m_about = nullptr;
};
