#pragma once

#include "settings/SettingsView.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class ActionButton;
class DesktopIntegration;
class DoubleClickWatcher;
class LineLimitedLabel;
class QBoxLayout;
class QLabel;
class SectionTitle;
class SegmentedControl;
class StatusDot;
class SwitchRow;
class WordHost;

// The Word pane: the Word template tab (install or remove), Word's presence with an
// insertion test, the insert format and layout, the round-trip link with a test of the
// quillex:// road, and the double-click switch. It keeps only the notes of its buttons.
class WordPane : public QWidget
{
    Q_OBJECT

public:
    WordPane(AppModel& model, const SettingsView::Services& services, QWidget* parent = nullptr);

    // The sheet came on screen: the template state is read from the add-in state file.
    void sheetAppeared();
    // Installs the template tab, or removes it when it counts as installed.
    void toggleWordRibbon();
    // Builds the current formula's round-trip link and, when the desktop has a handler
    // for quillex: links, opens it; the outcome shows as a note.
    void testRoundTrip();

    bool ribbonInstalled() const { return m_ribbonInstalled; }
    // The notes, in the language in force.
    std::optional<QString> ribbonNote() const { return m_ribbonNote ? std::optional(m_ribbonNote->text()) : std::nullopt; }
    std::optional<QString> roundTripCheck() const
    {
        return m_roundTripCheck ? std::optional(m_roundTripCheck->text()) : std::nullopt;
    }
    bool doubleClickEnabled() const { return m_doubleClickEnabled; }

    StatusDot* ribbonDot() const { return m_ribbonDot; }
    QLabel* ribbonStateLabel() const { return m_ribbonState; }
    ActionButton* ribbonButton() const { return m_ribbonButton; }
    QLabel* ribbonNoteLabel() const { return m_ribbonNoteLabel; }
    StatusDot* wordDot() const { return m_wordDot; }
    QLabel* wordStateLabel() const { return m_wordState; }
    ActionButton* insertTestButton() const { return m_insertTest; }
    SegmentedControl* formatPicker() const { return m_format; }
    QLabel* formatDetail() const { return m_formatDetail; }
    SegmentedControl* layoutPicker() const { return m_layout; }
    QLabel* layoutDetail() const { return m_layoutDetail; }
    SwitchRow* roundTripSwitch() const { return m_roundTrip; }
    ActionButton* roundTripTestButton() const { return m_roundTripTest; }
    LineLimitedLabel* roundTripNote() const { return m_roundTripNote; }
    SwitchRow* doubleClickSwitch() const { return m_doubleClick; }

    void retranslate();
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setRoundTripCheck(const LocalText& note);

    AppModel& m_model;
    WordHost& m_word;
    DoubleClickWatcher& m_watcher;
    bool m_ribbonInstalled = false;
    // Kept as made: they stay in the pane through a switch of the language.
    std::optional<LocalText> m_ribbonNote;
    std::optional<LocalText> m_roundTripCheck;
    bool m_doubleClickEnabled = false;
    DesktopIntegration* m_desktop = nullptr;

    SectionTitle* m_heading = nullptr;
    StatusDot* m_ribbonDot = nullptr;
    QLabel* m_ribbonState = nullptr;
    ActionButton* m_ribbonButton = nullptr;
    QLabel* m_ribbonExplanation = nullptr;
    QLabel* m_ribbonNoteLabel = nullptr;
    StatusDot* m_wordDot = nullptr;
    QLabel* m_wordState = nullptr;
    ActionButton* m_insertTest = nullptr;
    QBoxLayout* m_formatPicker = nullptr;
    QBoxLayout* m_layoutPicker = nullptr;
    QLabel* m_formatTitle = nullptr;
    SegmentedControl* m_format = nullptr;
    QLabel* m_formatDetail = nullptr;
    QLabel* m_layoutTitle = nullptr;
    SegmentedControl* m_layout = nullptr;
    QLabel* m_layoutDetail = nullptr;
    QLabel* m_layoutExplanation = nullptr;
    QLabel* m_permissionExplanation = nullptr;
    SwitchRow* m_roundTrip = nullptr;
    ActionButton* m_roundTripTest = nullptr;
    LineLimitedLabel* m_roundTripNote = nullptr;
    QLabel* m_linkExplanation = nullptr;
    SwitchRow* m_doubleClick = nullptr;
};
