/*
 * Edits the interface language, the capture hot key, automatic copy and automatic enhancement,
 * with no separate save step. The hot key and the two switches are written to the settings, whose
 * change signals lead back to refresh(), which redraws them from the stored values. The hot key
 * needs one more step: the recorder and the reset both store a key code and modifiers and then
 * call applyHotkey(), which does the registering. Its outcome stays in m_hotkeyNote, which
 * refresh() shows or hides.
 */
#include "settings/GeneralPane.h"

#include "core/Log.h"
#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "platform/GlobalHotKey.h"
#include "platform/HotKeyManager.h"
#include "settings/HotKeyRecorder.h"
#include "settings/LineLimitedLabel.h"
#include "settings/PaneKit.h"
#include "settings/SectionTitle.h"
#include "settings/SwitchRow.h"
#include "stores/AppSettings.h"
#include "stores/L10nSettings.h"
#include "ui/ActionButton.h"
#include "ui/ElidedLabel.h"
#include "ui/ShortcutText.h"
#include "ui/Style.h"
#include "ui/Switch.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The hot key manager and the language settings are dereferenced here and kept as references, so
// both must be set and outlive the pane. The recorder is a child of the pane and is deleted with
// it.
GeneralPane::GeneralPane(AppModel& model, const SettingsView::Services& services, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_hotKeys(*services.hotKeys)
    , m_languageSetting(*services.language)
    , m_recorder(new HotKeyRecorder(this))
{
    AppSettings& settings = model.settings();
    auto* column = PaneKit::column(this, 10);
    m_heading = new SectionTitle(QStringLiteral("slider.horizontal.3"), this);
    column->addWidget(m_heading);

    m_languageLabel = PaneKit::fieldLabel(this);
    m_language = new QComboBox(this);
    m_language->setObjectName(QStringLiteral("language"));
    m_language->setFont(Style::font(11.5));
    // Wide enough for every name; the note beside it keeps room to be read in English too.
    m_language->setFixedWidth(150);
    m_languageLabel->setLabelFor(m_language);
    // activated is emitted only for a choice by the user, not when fillLanguages() sets the index.
    // The item's data holds the raw value; one that names no language is ignored.
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        if (const auto choice = AppLanguages::fromRawValue(m_language->itemData(index).toString()))
            m_languageSetting.setSelection(*choice);
    });
    // Two lines at most: beside the 190-wide picker one line cuts the note short.
    m_languageNote = new LineLimitedLabel(2, this);
    m_languageNote->setFont(Style::font(10.5));
    m_languageNote->setTextColor(Style::textTertiary());
    auto* languageRow = PaneKit::row(8);
    languageRow->addWidget(m_languageLabel, 0, Qt::AlignVCenter);
    languageRow->addWidget(m_language, 0, Qt::AlignVCenter);
    languageRow->addWidget(m_languageNote, 1, Qt::AlignVCenter);
    column->addLayout(languageRow);

    m_hotkeyLabel = PaneKit::fieldLabel(this);
    m_record = new ActionButton(ActionButton::Look::plain, this);
    m_record->setObjectName(QStringLiteral("hotkeyRecorder"));
    m_record->setContentColor(Style::textPrimary());
    // A starting value: refresh() sets the width again from the texts, never below the same 94.
    m_record->setMinimumContentWidth(94);
    // The 3 above and the 3 below make up the 6 added to the font height in the minimum height.
    m_record->setPadding(QMargins(8, 3, 8, 3));
    m_record->setCornerRadius(6);
    // As tall in both faces, so the rows below stay put when the recording starts.
    m_record->setMinimumHeight(int(std::ceil(std::max(QFontMetricsF(Style::font(11.5, Style::Weight::medium)).height(),
                                                      QFontMetricsF(Style::monospaceFont(11.5, Style::Weight::medium)).height())))
                               + 6);
    // Named by its caption; what it shows (the combination, the prompt) is its description.
    m_hotkeyLabel->setLabelFor(m_record);
    connect(m_record, &QAbstractButton::clicked, this, &GeneralPane::toggleRecording);
    m_reset = PaneKit::button(11, this);
    m_reset->setObjectName(QStringLiteral("hotkeyReset"));
    connect(m_reset, &QAbstractButton::clicked, this, &GeneralPane::restoreDefaultHotkey);
    auto* hotkeyRow = PaneKit::row(8);
    hotkeyRow->addWidget(m_hotkeyLabel, 0, Qt::AlignVCenter);
    hotkeyRow->addWidget(m_record, 0, Qt::AlignVCenter);
    hotkeyRow->addWidget(m_reset, 0, Qt::AlignVCenter);
    hotkeyRow->addStretch(1);
    column->addLayout(hotkeyRow);
    m_hotkeyNoteLabel = PaneKit::text(10.5, Style::red(), this, true);
    m_hotkeyNoteLabel->setObjectName(QStringLiteral("hotkeyNote"));
    column->addWidget(m_hotkeyNoteLabel);

    m_autoCopy = new SwitchRow(this);
    m_autoCopy->setObjectName(QStringLiteral("autoCopy"));
    // clicked, unlike toggled, is not emitted by setChecked(), so refresh() can show the stored
    // value without writing it back.
    connect(m_autoCopy->toggle(), &QAbstractButton::clicked, this,
            [this](bool on) { m_model.settings().setAutoCopy(on); });
    column->addWidget(m_autoCopy);
    m_autoEnhance = new SwitchRow(this);
    m_autoEnhance->setObjectName(QStringLiteral("autoEnhance"));
    connect(m_autoEnhance->toggle(), &QAbstractButton::clicked, this,
            [this](bool on) { m_model.settings().setAutoEnhance(on); });
    column->addWidget(m_autoEnhance);

    connect(m_recorder, &HotKeyRecorder::recordingChanged, this, &GeneralPane::refresh);
    // By now the recorder has stopped, and refresh() has already put the old combination back on
    // the button. applyHotkey() comes last because it reads both values from the settings; between
    // the two setters it would register the new key with the old modifiers.
    connect(m_recorder, &HotKeyRecorder::recorded, this, [this](quint32 keyCode, quint32 modifiers) {
        m_model.settings().setHotkeyKeyCode(int(keyCode));
        m_model.settings().setHotkeyModifiers(int(modifiers));
        applyHotkey();
    });
    // The four signals can share one loop because their pointers have the same type. A change made
    // elsewhere in the program thus shows here too.
    for (auto signal : {&AppSettings::hotkeyKeyCodeChanged, &AppSettings::hotkeyModifiersChanged,
                        &AppSettings::autoCopyChanged, &AppSettings::autoEnhanceChanged})
        connect(&settings, signal, this, &GeneralPane::refresh);
    retranslate();
}

bool GeneralPane::isRecordingHotkey() const
{
    return m_recorder->isRecording();
}

// A click during a recording cancels it and leaves the stored combination as it was.
void GeneralPane::toggleRecording()
{
    if (m_recorder->isRecording())
        m_recorder->stop();
    else
        m_recorder->start();
}

// Only the key filter goes; the recording state stays. The button therefore keeps its prompt, and
// the next toggleRecording() stops the recording instead of starting one.
void GeneralPane::removeHotkeyMonitor()
{
    m_recorder->removeMonitor();
}

void GeneralPane::restoreDefaultHotkey()
{
    m_model.settings().setHotkeyKeyCode(19);
    m_model.settings().setHotkeyModifiers(AppSettings::commandKey | AppSettings::shiftKey);
    // Called even if the defaults were stored already, so the reset also serves as another attempt
    // to register them.
    applyHotkey();
}

// Reads the combination from the settings, so callers must store it first. A negative value ends
// the call before any registration; success clears the note; a session without global hot keys
// gets its own note; any other refusal tries to bring the previous combination back.
void GeneralPane::applyHotkey()
{
    const int keyCode = m_model.settings().hotkeyKeyCode();
    const int modifiers = m_model.settings().hotkeyModifiers();
    const QString wanted = AppSettings::hotkeyDisplay(keyCode, modifiers);
    // A value edited outside the program may be no combination at all: it is never
    // registered in a garbled form, and whatever is registered stays.
    if (keyCode < 0 || modifiers < 0) {
        // Negative values must leave here because of the casts to quint32 below: -1 would become
        // 4294967295.
        WordBridge::log(QStringLiteral("全局快捷键：存储的值不是有效的组合键（") + QString::number(keyCode) + QLatin1Char('/')
                        + QString::number(modifiers) + QStringLiteral("），不注册"));
        return;
    }
    // Read before the attempt, since the fallback needs the combination that was in force until
    // then.
    const std::optional<HotKeyManager::Combination> previous = m_hotKeys.registered();
    if (m_hotKeys.registerHotKey(quint32(keyCode), quint32(modifiers))) {
        // Drops the note of an earlier failure before refresh() draws the row again.
        m_hotkeyNote.reset();
        refresh();
        return;
    }
    // Asked before the fallback: in such a session no other program is to blame, and registering
    // the old combination again would be no use.
    if (!GlobalHotKey::isSupported()) {
        WordBridge::log(QStringLiteral("全局快捷键：当前桌面会话不能注册全局快捷键，") + wanted + QStringLiteral(" 只保存不生效"));
        m_hotkeyNote = LocalText::of(QStringLiteral("当前桌面会话不支持全局快捷键，组合键已保存但不会生效。"));
        refresh();
        return;
    }
    // The stored value stays: the next start tries it again.
    const bool restored = previous && m_hotKeys.registerHotKey(previous->keyCode, previous->carbonModifiers);
    // Empty when nothing was restored; the messages use it only in the restored case.
    const QString kept = restored ? AppSettings::hotkeyDisplay(int(previous->keyCode), int(previous->carbonModifiers))
                                  : QString();
    WordBridge::log(QStringLiteral("全局快捷键 ") + wanted + QStringLiteral(" 注册失败（可能已被其他程序占用）")
                    + (restored ? QStringLiteral("，已恢复 ") + kept : QString()));
    // Shown as this desktop writes the keys; the log keeps the stored form.
    m_hotkeyNote = LocalText([wanted, kept, restored] {
        // The lambda holds copies of the three values, so it does not depend on the locals of this
        // call.
        return ShortcutText::native(
            restored ? L10n::format(QStringLiteral("%@ 已被其他程序占用，暂时仍用 %@；下次启动会再试。"), wanted, kept)
                     : L10n::format(QStringLiteral("%@ 已被其他程序占用，现在没有可用的全局快捷键；下次启动会再试。"), wanted));
    });
    refresh();
}

void GeneralPane::fillLanguages()
{
    // Clearing and refilling changes the current index along the way; the picker's signals stay
    // blocked until this function returns.
    const QSignalBlocker blocker(m_language);
    m_language->clear();
    for (const AppLanguage language : AppLanguages::allCases())
        m_language->addItem(AppLanguages::displayName(language), AppLanguages::rawValue(language));
    // Looked up by raw value, not by the displayed name. A value that is not in the list gives -1,
    // which leaves the picker without a selection.
    m_language->setCurrentIndex(m_language->findData(AppLanguages::rawValue(m_languageSetting.selection())));
}

void GeneralPane::retranslate()
{
    m_heading->setTitle(L(QStringLiteral("通用")));
    m_languageLabel->setText(L(QStringLiteral("界面语言")));
    m_languageNote->setText(L(QStringLiteral("切换后立即生效，不用重启。")));
    m_hotkeyLabel->setText(L(QStringLiteral("全局快捷键")));
    m_reset->setText(L(QStringLiteral("恢复默认")));
    m_autoCopy->setTexts(L(QStringLiteral("识别后自动复制 LaTeX")),
                         L(QStringLiteral("识别完成后直接把结果放进剪贴板，方便粘到 Word / Markdown / Overleaf")));
    m_autoEnhance->setTexts(L(QStringLiteral("自动增强模糊 / 低对比图片")),
                            L(QStringLiteral("识别前先量一遍清晰度与对比度：明显失焦就轻度锐化，灰蒙蒙就拉伸对比度。"
                                             "只有这两项会被自动处理，也不会改变图像尺寸")));
    fillLanguages();
    // The recording prompt and the hot key note get their words in refresh(), so a language switch
    // has to end with it.
    refresh();
}

void GeneralPane::refresh()
{
    const AppSettings& settings = m_model.settings();
    const bool recording = m_recorder->isRecording();
    const QString prompt = L(QStringLiteral("请按下新的组合键…"));
    const QString combination = ShortcutText::native(settings.hotkeyDisplay());
    // Key names line up in the monospaced face; the prompt is a sentence, and in English a
    // monospaced one would push the reset button out of the pane.
    const QFont promptFont = Style::font(11.5, Style::Weight::medium);
    // Both fonts are needed in each pass, whichever text is showing, because the button's width is
    // the largest of 94, the prompt in its font and the combination in this one. A prompt 120.3
    // wide and a combination 60.0 wide give max(94, 121, 60) = 121.
    const QFont keyFont = Style::monospaceFont(11.5, Style::Weight::medium);
    m_record->setText(recording ? prompt : combination);
    m_record->setAccessibleDescription(recording ? prompt : combination);
    m_record->setFont(recording ? promptFont : keyFont);
    // As wide in both faces: the reset button beside it must not move under the pointer
    // when the recording starts (a click meant for it would stop the recording instead).
    m_record->setMinimumContentWidth(std::max({94, int(std::ceil(QFontMetricsF(promptFont).horizontalAdvance(prompt))),
                                               int(std::ceil(QFontMetricsF(keyFont).horizontalAdvance(combination)))}));
    m_record->setFill(recording ? Style::accent(0.15) : Style::primary(0.06));
    // The label is hidden when there is no note, and its text is then set to empty, so no old
    // message remains in it.
    m_hotkeyNoteLabel->setVisible(m_hotkeyNote.has_value());
    m_hotkeyNoteLabel->setText(hotkeyNote().value_or(QString()));
    m_autoCopy->toggle()->setChecked(settings.autoCopy());
    m_autoEnhance->toggle()->setChecked(settings.autoEnhance());
}
