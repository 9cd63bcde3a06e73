/*
 * Builds the rows that configure an AI service and tests the connection with a drawn formula. The
 * text fields are bound both ways to AppSettings, whose change signals also lead to refresh(); it
 * derives the selected provider, the test button, the result and the key note from the settings
 * and m_testState. runTest() sets that state to running and later to the outcome. The constructor
 * ends with retranslate(), which fills in translated texts and the provider list and then calls
 * refresh(), so the widgets these touch must exist by then.
 */
#include "settings/AIServicePane.h"

#include "core/AIProviderPreset.h"
#include "core/FutureWatch.h"
#include "core/Graphemes.h"
#include "engines/AIEngine.h"
#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "settings/LineLimitedLabel.h"
#include "settings/PaneKit.h"
#include "settings/SectionTitle.h"
#include "stores/AppSettings.h"
#include "ui/ActionButton.h"
#include "ui/ElidedLabel.h"
#include "ui/Style.h"
#include "ui/SymbolView.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// A caption and a field taking the rest of the row.
QHBoxLayout* fieldRow(ElidedLabel* caption, QLineEdit* field)
{
    caption->setLabelFor(field);
    auto* row = PaneKit::row(8);
    row->addWidget(caption, 0, Qt::AlignVCenter);
    row->addWidget(field, 1, Qt::AlignVCenter);
    return row;
}

QLineEdit* field(const QFont& font, const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setFont(font);
    return edit;
}

// Writes the field into the settings as the user types; follows outside changes without
// moving the caret while the text is the same.
void bind(QLineEdit* edit, AppSettings& settings, void (AppSettings::*changed)(), QString (AppSettings::*read)() const,
          void (AppSettings::*write)(const QString&))
{
    // textEdited comes from the user's input only, not from setText(), so a value copied from the
    // settings into the field is not written back to them.
    QObject::connect(edit, &QLineEdit::textEdited, &settings, [&settings, write](const QString& text) {
        (settings.*write)(text);
    });
    // The field is the context object, so this connection ends with it even when the settings live
    // on.
    QObject::connect(&settings, changed, edit, [edit, &settings, read] {
        const QString value = (settings.*read)();
        if (edit->text() != value) {
            edit->setText(value);
            edit->setCursorPosition(0);
        }
    });
    edit->setText((settings.*read)());
    // A long address shows its beginning, not its end.
    edit->setCursorPosition(0);
}

} // namespace

// Rows appear in the order they are added here. Captions that need translation stay empty until
// retranslate(); Base URL and API Key are not translated and are set once.
AIServicePane::AIServicePane(AppModel& model, const SettingsView::Services&, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    AppSettings& settings = model.settings();
    auto* column = PaneKit::column(this, 10);
    m_heading = new SectionTitle(QStringLiteral("sparkles"), this);
    column->addWidget(m_heading);

    m_providerLabel = PaneKit::fieldLabel(this);
    m_provider = new QComboBox(this);
    m_provider->setObjectName(QStringLiteral("aiProvider"));
    m_provider->setFont(Style::font(11.5));
    m_provider->setMaximumWidth(240);
    m_provider->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_providerLabel->setLabelFor(m_provider);
    // activated comes only from a choice by the user, not from setCurrentIndex(), so refresh() can
    // select an entry without applying its preset.
    connect(m_provider, &QComboBox::activated, this, [this](int index) {
        choosePreset(m_provider->itemData(index).toString());
    });
    auto* providerRow = PaneKit::row(8);
    providerRow->addWidget(m_providerLabel, 0, Qt::AlignVCenter);
    providerRow->addWidget(m_provider, 0, Qt::AlignVCenter);
    providerRow->addStretch(1);
    column->addLayout(providerRow);

    const QFont mono = Style::monospaceFont(11.5);
    auto* baseURLLabel = PaneKit::fieldLabel(this);
    baseURLLabel->setText(QStringLiteral("Base URL"));
    m_baseURL = field(mono, QStringLiteral("aiBaseURL"), this);
    m_baseURL->setPlaceholderText(QStringLiteral("https://dashscope.aliyuncs.com/compatible-mode/v1"));
    bind(m_baseURL, settings, &AppSettings::aiBaseURLChanged, &AppSettings::aiBaseURL, &AppSettings::setAiBaseURL);
    column->addLayout(fieldRow(baseURLLabel, m_baseURL));

    m_modelLabel = PaneKit::fieldLabel(this);
    m_modelName = field(mono, QStringLiteral("aiModel"), this);
    m_modelName->setPlaceholderText(QStringLiteral("qwen-vl-max"));
    bind(m_modelName, settings, &AppSettings::aiModelChanged, &AppSettings::aiModel, &AppSettings::setAiModel);
    column->addLayout(fieldRow(m_modelLabel, m_modelName));

    auto* keyLabel = PaneKit::fieldLabel(this);
    keyLabel->setText(QStringLiteral("API Key"));
    m_key = field(mono, QStringLiteral("aiKey"), this);
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setPlaceholderText(QStringLiteral("sk-…"));
    bind(m_key, settings, &AppSettings::apiKeyChanged, &AppSettings::apiKey, &AppSettings::editApiKey);
    // The keyring is written once the typing ends, not on every key press.
    connect(m_key, &QLineEdit::editingFinished, &settings, &AppSettings::saveApiKey);
    column->addLayout(fieldRow(keyLabel, m_key));

    m_extraLabel = PaneKit::fieldLabel(this);
    m_extraPrompt = field(Style::font(11.5), QStringLiteral("aiExtraPrompt"), this);
    bind(m_extraPrompt, settings, &AppSettings::extraPromptChanged, &AppSettings::extraPrompt,
         &AppSettings::setExtraPrompt);
    column->addLayout(fieldRow(m_extraLabel, m_extraPrompt));

    m_test = new ActionButton(ActionButton::Look::bordered, this);
    m_test->setObjectName(QStringLiteral("aiTest"));
    m_test->setFontPoints(11.5);
    m_test->setSpacing(5);
    connect(m_test, &QAbstractButton::clicked, this, &AIServicePane::runTest);
    m_idle = PaneKit::text(10.5, Style::textTertiary(), this, true);
    m_resultSymbol = new SymbolView(this);
    m_result = new LineLimitedLabel(2, this);
    m_result->setObjectName(QStringLiteral("aiTestResult"));
    m_result->setFont(Style::font(10.5));
    auto* testRow = PaneKit::row(10);
    testRow->addWidget(m_test, 0, Qt::AlignVCenter);
    // The result and the idle hint share the space beside the button. refresh() shows at most one
    // of them, and a hidden widget takes no room in the layout; while a test runs both are hidden.
    auto* status = PaneKit::row(4);
    status->addWidget(m_resultSymbol, 0, Qt::AlignTop);
    status->addWidget(m_result, 1);
    status->addWidget(m_idle, 1, Qt::AlignVCenter);
    testRow->addLayout(status, 1);
    column->addLayout(testRow);

    m_keyNote = PaneKit::explanation(this);
    column->addWidget(m_keyNote);

    // The extra prompt has no place in this list because nothing refresh() shows depends on it.
    for (auto signal : {&AppSettings::aiBaseURLChanged, &AppSettings::aiModelChanged, &AppSettings::apiKeyChanged,
                        &AppSettings::apiKeyInKeyringChanged})
        connect(&settings, signal, this, &AIServicePane::refresh);
    retranslate();
}

// Runs before the child widgets are deleted and reaches the settings through m_model, a reference,
// so the model must outlive the pane.
AIServicePane::~AIServicePane()
{
    // A sheet closed while the key field still has the focus.
    m_model.settings().saveApiKey();
}

// The provider is derived from address and model, not remembered as a choice. Both must match
// exactly and the first match wins: a preset's address with a different model gives the custom
// name.
QString AIServicePane::selectedPresetName(const AppSettings& settings)
{
    for (const AIProviderPreset& preset : AIProviderPreset::all()) {
        if (preset.baseURL == settings.aiBaseURL() && preset.model == settings.aiModel())
            return preset.name;
    }
    return L(QStringLiteral("自定义"));
}

// Applies the first preset of this name; an unknown name leaves the settings alone. The fields are
// not touched here, they follow through the signals connected in bind().
void AIServicePane::choosePreset(const QString& name)
{
    for (const AIProviderPreset& preset : AIProviderPreset::all()) {
        if (preset.name == name) {
            m_model.settings().apply(preset);
            return;
        }
    }
}

QImage AIServicePane::testImage()
{
    QImage image(260, 80, QImage::Format_ARGB32_Premultiplied);
    // An image whose pixels could not be allocated is null and cannot be painted on, so a small
    // transparent one takes its place.
    if (image.isNull()) {
        QImage blank(10, 10, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        return blank;
    }
    // A new QImage holds undefined pixels, so the background is filled before the text is drawn.
    image.fill(Qt::white);
    const QString serif = QStringLiteral("Times New Roman");
    QFont font = QFontDatabase::hasFamily(serif) ? QFont(serif) : Style::font(30);
    // Replaces whatever size the chosen font came with, so both fonts are drawn at 30 pixels.
    font.setPixelSize(30);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The text's line box sits 22 above the bottom edge, 16 from the left.
    const QFontMetricsF metrics(font);
    // drawText() takes the baseline, not the bottom of the line. With a height of 80 the line box
    // ends at 58; a descent of 7, for example, puts the baseline at 80 - 22 - 7 = 51.
    painter.drawText(QPointF(16, image.height() - 22 - metrics.descent()), QStringLiteral("∫₀¹ x² dx = 1/3"));
    return image;
}

// Line breaks become spaces because refresh() allows a success message one line only.
QString AIServicePane::successText(const QString& latex)
{
    QString flat = latex;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const Graphemes characters(flat);
    // Counting and cutting both go through Graphemes, so the limit and the cut use the same unit.
    // An answer exactly at the limit stays whole, and nothing marks a cut.
    if (characters.count() <= shownAnswerLength)
        return flat;
    return characters.mid(0, shownAnswerLength).toString();
}

void AIServicePane::runTest()
{
    // The button is disabled during a test; this check also covers calls that do not come from it,
    // so two results cannot compete for m_testState.
    if (m_testState.kind == SettingsView::TestState::Kind::running)
        return;
    // Set before the request starts, so that the running state cannot overwrite an outcome that
    // arrives quickly.
    setTestState(SettingsView::TestState::running());
    // A copy: edits made while the test runs do not reach it.
    const AIEngine engine(m_model.settings().aiConfiguration());
    // The pane is the context: a result that comes back after the sheet closed is dropped.
    whenFinished(this, engine.recognize(testImage()), [this](const QFuture<RecognitionResult>& future) {
        const std::optional<RecognitionResult> result = resultOf(future);
        // With no result to read, neither success nor failure can be reported: the hint returns
        // and another test can be started.
        if (!result) {
            setTestState(SettingsView::TestState::idle());
            return;
        }
        if (result->hasValue())
            setTestState(SettingsView::TestState::success(
                LocalText::of(QStringLiteral("连接成功：") + successText(result->value().latex))));
        else
            setTestState(SettingsView::TestState::failure(
                LocalText([error = result->error()] { return error.localizedDescription(); })));
    });
}

// Changes of m_testState go through here, so the state and the widgets that show it stay in step.
void AIServicePane::setTestState(const SettingsView::TestState& state)
{
    m_testState = state;
    refresh();
}

// Refilling leaves the first preset selected, whatever the settings say, so a call to refresh()
// must follow to select the right one.
void AIServicePane::fillProviders()
{
    const QSignalBlocker blocker(m_provider);
    m_provider->clear();
    // The name is stored as item data too, since choosePreset() and the search in refresh() go by
    // the data rather than the shown text.
    for (const AIProviderPreset& preset : AIProviderPreset::all())
        m_provider->addItem(preset.name, preset.name);
}

void AIServicePane::retranslate()
{
    m_heading->setTitle(L(QStringLiteral("AI 服务（OpenAI 兼容接口）")));
    m_providerLabel->setText(L(QStringLiteral("服务商")));
    m_modelLabel->setText(L(QStringLiteral("模型")));
    m_extraLabel->setText(L(QStringLiteral("附加要求")));
    m_extraPrompt->setPlaceholderText(L(QStringLiteral("可选，例如：只输出行内公式")));
    m_idle->setText(L(QStringLiteral("会发送一张测试公式图，验证地址、模型和密钥是否可用")));
    // The list has to be filled before refresh() looks for the current provider in it.
    fillProviders();
    refresh();
}

// Writes to widgets only and never to the settings, so their change signals can call it without
// starting a loop.
void AIServicePane::refresh()
{
    const AppSettings& settings = m_model.settings();
    {
        const QSignalBlocker blocker(m_provider);
        // When no item carries the name, findData() gives -1 and the box shows no selection.
        m_provider->setCurrentIndex(m_provider->findData(selectedPresetName(settings)));
    }

    using Kind = SettingsView::TestState::Kind;
    const bool running = m_testState.kind == Kind::running;
    m_test->setBusy(running);
    m_test->setText(running ? L(QStringLiteral("测试中…")) : L(QStringLiteral("测试连接")));
    // A key of blanks may be tested: the engine then reports the missing key.
    m_test->setEnabled(!running && !settings.apiKey().isEmpty());

    m_idle->setVisible(m_testState.kind == Kind::idle);
    const bool done = m_testState.kind == Kind::success || m_testState.kind == Kind::failure;
    m_resultSymbol->setVisible(done);
    m_result->setVisible(done);
    if (done) {
        const bool success = m_testState.kind == Kind::success;
        const QColor color = success ? Style::green() : Style::red();
        m_resultSymbol->setSymbol(success ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"),
                                  10.5, color);
        // The answer was flattened and shortened by successText(); an error description may need a
        // second line.
        m_result->setMaximumLines(success ? 1 : 2);
        m_result->setTextColor(color);
        m_result->setText(m_testState.text.text());
    }

    // Linux keeps it in the Secret Service's keyring, not in a keychain.
    QString note = L(QStringLiteral("密钥保存在系统密钥环，不写入偏好设置文件。"));
    // The warning becomes a second line under the note. apiKeyInKeyringChanged leads back here, so
    // it comes and goes with the keyring's state.
    if (!settings.apiKeyInKeyring())
        note += QLatin1Char('\n') + L(QStringLiteral("系统密钥环现在用不了：这个密钥只在本次运行中有效，不会写进任何文件。"));
    m_keyNote->setText(note);
}
