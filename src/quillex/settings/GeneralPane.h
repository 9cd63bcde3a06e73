#pragma once

#include "settings/SettingsView.h"

#include <QWidget>

#include <optional>

class ActionButton;
class ElidedLabel;
class HotKeyManager;
class HotKeyRecorder;
class L10nSettings;
class LineLimitedLabel;
class QComboBox;
class QLabel;
class SectionTitle;
class SwitchRow;

// The general pane: the interface language (applied at once), the capture hot key with its
// recorder and reset, automatic copy and automatic enhancement.
//
// A combination the desktop refuses stays stored (the next start tries it again), but is
// not passed off as working: the combination held before is taken back when it can be, a
// note under the row says the new one is taken, and the refusal goes to the log.
class GeneralPane : public QWidget
{
    Q_OBJECT

public:
    GeneralPane(AppModel& model, const SettingsView::Services& services, QWidget* parent = nullptr);

    bool isRecordingHotkey() const;
    HotKeyRecorder& recorder() const { return *m_recorder; }
    void toggleRecording();
    // Registers the stored hot key now.
    void applyHotkey();
    // Stores the default hot key and registers it; a recording goes on.
    void restoreDefaultHotkey();
    void removeHotkeyMonitor();
    // Why the stored hot key is not the one in force; none while it is.
    std::optional<QString> hotkeyNote() const { return m_hotkeyNote ? std::optional(m_hotkeyNote->text()) : std::nullopt; }

    QComboBox* languagePicker() const { return m_language; }
    LineLimitedLabel* languageNote() const { return m_languageNote; }
    ActionButton* recorderButton() const { return m_record; }
    ActionButton* resetButton() const { return m_reset; }
    QLabel* hotkeyNoteLabel() const { return m_hotkeyNoteLabel; }
    SwitchRow* autoCopySwitch() const { return m_autoCopy; }
    SwitchRow* autoEnhanceSwitch() const { return m_autoEnhance; }

    void retranslate();
    void refresh();

private:
    void fillLanguages();

    AppModel& m_model;
    HotKeyManager& m_hotKeys;
    L10nSettings& m_languageSetting;
    HotKeyRecorder* m_recorder = nullptr;
    // Kept as made: it stays beside the language picker through a switch.
    std::optional<LocalText> m_hotkeyNote;

    SectionTitle* m_heading = nullptr;
    ElidedLabel* m_languageLabel = nullptr;
    QComboBox* m_language = nullptr;
    LineLimitedLabel* m_languageNote = nullptr;
    ElidedLabel* m_hotkeyLabel = nullptr;
    ActionButton* m_record = nullptr;
    ActionButton* m_reset = nullptr;
    QLabel* m_hotkeyNoteLabel = nullptr;
    SwitchRow* m_autoCopy = nullptr;
    SwitchRow* m_autoEnhance = nullptr;
};
