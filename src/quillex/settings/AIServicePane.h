#pragma once

#include "settings/SettingsView.h"

#include <QImage>
#include <QWidget>

class ActionButton;
class AppSettings;
class ElidedLabel;
class LineLimitedLabel;
class QComboBox;
class QLabel;
class QLineEdit;
class SectionTitle;
class SymbolView;

// The AI service pane: provider presets, base URL, model, key (a password field; the key
// goes only to the secret store, once its editing ends) and extra instructions, all in
// effect as typed, and a connection test that sends a small formula picture through the
// real engine.
class AIServicePane : public QWidget
{
    Q_OBJECT

public:
    // Characters of a successful answer shown after "连接成功：".
    static constexpr int shownAnswerLength = 28;

    AIServicePane(AppModel& model, const SettingsView::Services& services, QWidget* parent = nullptr);
    ~AIServicePane() override;

    // The name the provider picker shows: the first preset whose base URL and model equal
    // the settings', else the custom entry's.
    static QString selectedPresetName(const AppSettings& settings);
    // The test picture: "∫₀¹ x² dx = 1/3" in black on white, 260 x 80.
    static QImage testImage();
    // What a successful test shows: line feeds become blanks, at most 28 characters.
    static QString successText(const QString& latex);

    SettingsView::TestState testState() const { return m_testState; }
    // Starts the connection test with the settings as they are now; its outcome lands
    // only while this pane exists.
    void runTest();

    QComboBox* providerPicker() const { return m_provider; }
    QLineEdit* baseURLField() const { return m_baseURL; }
    QLineEdit* modelField() const { return m_modelName; }
    QLineEdit* keyField() const { return m_key; }
    QLineEdit* extraPromptField() const { return m_extraPrompt; }
    ActionButton* testButton() const { return m_test; }
    QLabel* idleNote() const { return m_idle; }
    LineLimitedLabel* resultLabel() const { return m_result; }
    QLabel* keyNote() const { return m_keyNote; }

    void retranslate();
    void refresh();

private:
    void setTestState(const SettingsView::TestState& state);
    void fillProviders();
    void choosePreset(const QString& name);

    AppModel& m_model;
    SettingsView::TestState m_testState;

    SectionTitle* m_heading = nullptr;
    ElidedLabel* m_providerLabel = nullptr;
    ElidedLabel* m_modelLabel = nullptr;
    ElidedLabel* m_extraLabel = nullptr;
    QComboBox* m_provider = nullptr;
    QLineEdit* m_baseURL = nullptr;
    QLineEdit* m_modelName = nullptr;
    QLineEdit* m_key = nullptr;
    QLineEdit* m_extraPrompt = nullptr;
    ActionButton* m_test = nullptr;
    QLabel* m_idle = nullptr;
    SymbolView* m_resultSymbol = nullptr;
    LineLimitedLabel* m_result = nullptr;
    QLabel* m_keyNote = nullptr;
};
