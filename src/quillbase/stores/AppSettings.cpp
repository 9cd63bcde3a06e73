/*
 * Keeps the settings in memory in front of two stores: ordinary values go straight to the user
 * defaults, the API key goes through callSecrets() to the secret store, possibly on a worker
 * thread. The constructor loads the ordinary values and then starts reading the key. Setters
 * assign first, then write, then announce, so slots see the new value. Two flags settle the key's
 * timing: m_apiKeyLoaded stops a late read from replacing a newer key, and m_apiKeyUnsaved marks
 * an edit that saveApiKey() or the destructor still has to store.
 */
#include "stores/AppSettings.h"

#include "core/FutureWatch.h"
#include "core/Log.h"
#include "core/SecretStore.h"
#include "core/UserDefaults.h"
#include "l10n/L10n.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>

namespace {

// These strings identify values already on disk: after a rename the saved value is no longer found
// and the setting starts from its default.
const QString kEngine = QStringLiteral("engineKind");
const QString kBaseURL = QStringLiteral("aiBaseURL");
const QString kModel = QStringLiteral("aiModel");
const QString kAutoCopy = QStringLiteral("autoCopy");
const QString kExtraPrompt = QStringLiteral("aiExtraPrompt");
const QString kAutoEnhance = QStringLiteral("autoEnhance");
const QString kRoundTrip = QStringLiteral("wordRoundTrip");
const QString kFormat = QStringLiteral("wordInsertFormat");
const QString kLayout = QStringLiteral("wordInsertLayout");
const QString kStyle = QStringLiteral("previewStyle");
const QString kKeyCode = QStringLiteral("hotkeyKeyCode");
const QString kModifiers = QStringLiteral("hotkeyModifiers");

// Treats a number outside int's range as absent instead of narrowing it: 4294967315 (2^32 + 19)
// would otherwise turn into key code 19.
std::optional<int> intValue(const UserDefaults& defaults, const QString& key)
{
    const auto v = defaults.integer(key);
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*v);
}

// Text for the log lines of readApiKey() and writeApiKey(). Only a failure of kind `failed` is
// given as its bare message.
QString secretErrorText(const SecretError& e)
{
    switch (e.kind) {
    case SecretError::Kind::unavailable: return QStringLiteral("没有可用的 Secret Service（") + e.message + u'）';
    case SecretError::Kind::denied: return QStringLiteral("Secret Service 拒绝了请求（") + e.message + u'）';
    case SecretError::Kind::failed: break;
    }
    return e.message;
}

} // namespace

// Carries the result of a read or a write back from the worker thread. `error` has meaning only
// when `ok` is false; a successful write leaves `value` empty.
struct AppSettings::SecretOutcome
{
    bool ok = false;
    std::optional<QString> value; // what a read found
    SecretError error;
};

AppSettings::AppSettings(QObject* parent) : AppSettings(UserDefaults::standard(), SecretStore::standard(), parent) {}

AppSettings::AppSettings(UserDefaults& defaults, SecretStore& secrets, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_secrets(secrets)
{
    // Reads only: the initial values are never written back.
    const AIProviderPreset first = AIProviderPreset::all().first();
    m_engine = EngineKinds::stored(defaults.string(kEngine).value_or(QString()));
    // URL and model fall back separately, each only when its own key yields nothing.
    m_aiBaseURL = defaults.string(kBaseURL).value_or(first.baseURL);
    m_aiModel = defaults.string(kModel).value_or(first.model);
    m_autoCopy = defaults.boolean(kAutoCopy).value_or(true);
    m_autoEnhance = defaults.boolean(kAutoEnhance).value_or(true);
    m_wordRoundTrip = defaults.boolean(kRoundTrip).value_or(true);
    m_wordInsertFormat = WordInsertFormats::fromRawValue(defaults.string(kFormat).value_or(QString()))
                             .value_or(WordInsertFormat::svg);
    m_wordInsertLayout = WordInsertLayouts::fromRawValue(defaults.string(kLayout).value_or(QString()))
                             .value_or(WordInsertLayout::inlineText);
    // Without stored data the member keeps its default-constructed style; data that fromJson()
    // rejects gives the standard style.
    if (const auto data = defaults.data(kStyle))
        m_previewStyle = PreviewStyle::fromJson(*data).value_or(PreviewStyle::standard());
    m_extraPrompt = defaults.string(kExtraPrompt).value_or(QString());
    // The defaults spell ⇧⌘2: keyName(19) is "2", and 768 is shiftKey 512 + commandKey 256.
    m_hotkeyKeyCode = intValue(defaults, kKeyCode).value_or(19);
    m_hotkeyModifiers = intValue(defaults, kModifiers).value_or(768);

    // Last, because a store that need not wait delivers the key right here. Its signals then fire
    // before anyone can connect, so users of this class must check apiKeyLoaded() and not rely on
    // the signal alone.
    readApiKey();
}

AppSettings::~AppSettings()
{
    // Before the wait below, so that a key still being typed is queued and written too.
    saveApiKey();
    if (m_secretThread)
        m_secretThread->waitForDone(); // every call is bounded by the store
}

// `call` may run on the worker thread, so it must work from its captures and the store it is
// given, without touching this object. `landed` may use the members freely.
void AppSettings::callSecrets(std::function<SecretOutcome(SecretStore&)> call,
                              std::function<void(const SecretOutcome&)> landed)
{
    // Here `landed` has run before callSecrets() returns, and secretsBusy() never counts the call.
    if (!m_secrets.mayWait()) {
        landed(call(m_secrets));
        return;
    }
    // Created with the first call that may wait. The order matters for the key: after
    // setApiKey("a") and setApiKey("b"), "b" must be the one left in the store.
    if (!m_secretThread) {
        // One thread, so that the calls run in the order they were made.
        m_secretThread = std::make_unique<QThreadPool>();
        m_secretThread->setMaxThreadCount(1);
    }
    // Changed on this object's thread only, here and in the callback, so a plain int is enough.
    ++m_secretCalls;
    SecretStore* store = &m_secrets;
    whenFinished(this, QtConcurrent::run(m_secretThread.get(), [store, call = std::move(call)] { return call(*store); }),
                 [this, landed = std::move(landed)](const QFuture<SecretOutcome>& done) {
                     // Lowered before `landed`, so that slots it triggers see secretsBusy()
                     // without this call.
                     --m_secretCalls;
                     // A future without a result becomes an ordinary failure, so `landed` still
                     // runs and the keyring state gets updated.
                     landed(resultOf(done).value_or(
                         SecretOutcome{false, std::nullopt, SecretError{SecretError::Kind::failed, QStringLiteral("no answer")}}));
                 });
}

// Called once, from the constructor. The outcome is used only if no key was set or edited while
// the read was under way.
void AppSettings::readApiKey()
{
    callSecrets(
        [](SecretStore& store) {
            const auto key = store.read(QString::fromLatin1(keychainAccount));
            return key ? SecretOutcome{true, *key, {}} : SecretOutcome{false, std::nullopt, key.error()};
        },
        [this](const SecretOutcome& outcome) {
            if (!outcome.ok)
                WordBridge::log(QStringLiteral("读取 API Key 失败：") + secretErrorText(outcome.error));
            // If the user types a new key while the old one is being fetched, editApiKey() has
            // already set this flag, and the old key arriving now is dropped.
            if (m_apiKeyLoaded)
                return; // a key set meanwhile stands, and its own write tells the keyring state
            // Set before any signal goes out, so that a slot asking apiKeyLoaded() gets true.
            m_apiKeyLoaded = true;
            setKeyringState(outcome.ok);
            const QString key = outcome.value.value_or(QString());
            // m_apiKey is still empty at this point, so a failed read or an empty result changes
            // nothing and sends no apiKeyChanged().
            if (key != m_apiKey) {
                m_apiKey = key;
                announce(&AppSettings::apiKeyChanged);
            }
            // Sent last and also after a failed read, so whoever waits for the key is released
            // with apiKey() in its final state.
            emit apiKeyLoadedChanged();
        });
}

// Stores m_apiKey as it is at the time of the call: the lambda takes a copy, so later edits do not
// alter a write already queued.
void AppSettings::writeApiKey()
{
    // Cleared when the write starts, not when it succeeds. An edit made during the write sets it
    // again and stays pending, while a failed write is not repeated by saveApiKey().
    m_apiKeyUnsaved = false;
    // save() replaces the item in one step (an empty key removes it): when the Secret
    // Service fails, the old item stays, and the new key lives in memory for this session.
    callSecrets(
        [value = m_apiKey](SecretStore& store) {
            const auto saved = store.save(value, QString::fromLatin1(keychainAccount));
            return saved ? SecretOutcome{true, std::nullopt, {}} : SecretOutcome{false, std::nullopt, saved.error()};
        },
        [this](const SecretOutcome& outcome) {
            if (!outcome.ok)
                WordBridge::log(QStringLiteral("API Key 未能存入 Secret Service，仅在本次运行中有效：")
                                + secretErrorText(outcome.error));
            setKeyringState(outcome.ok);
        });
}

// Marks the key in memory as the valid one, which makes readApiKey() discard a result still on its
// way. Callers assign m_apiKey first, since slots of the signal may read it.
void AppSettings::apiKeyTaken()
{
    if (m_apiKeyLoaded)
        return;
    m_apiKeyLoaded = true;
    emit apiKeyLoadedChanged();
}

// The enum is stored by its raw text. As in the other setters, a failed write emits saveFailed()
// before the property's own signal, and the new value stays in effect.
void AppSettings::setEngine(EngineKind value)
{
    m_engine = value;
    stored(m_defaults.setString(kEngine, EngineKinds::rawValue(value)));
    announce(&AppSettings::engineChanged);
}

void AppSettings::setAiBaseURL(const QString& value)
{
    m_aiBaseURL = value;
    stored(m_defaults.setString(kBaseURL, value));
    announce(&AppSettings::aiBaseURLChanged);
}

void AppSettings::setAiModel(const QString& value)
{
    m_aiModel = value;
    stored(m_defaults.setString(kModel, value));
    announce(&AppSettings::aiModelChanged);
}

void AppSettings::setAutoCopy(bool value)
{
    m_autoCopy = value;
    stored(m_defaults.setBool(kAutoCopy, value));
    announce(&AppSettings::autoCopyChanged);
}

void AppSettings::setExtraPrompt(const QString& value)
{
    m_extraPrompt = value;
    stored(m_defaults.setString(kExtraPrompt, value));
    announce(&AppSettings::extraPromptChanged);
}

void AppSettings::setAutoEnhance(bool value)
{
    m_autoEnhance = value;
    stored(m_defaults.setBool(kAutoEnhance, value));
    announce(&AppSettings::autoEnhanceChanged);
}

void AppSettings::setWordRoundTrip(bool value)
{
    m_wordRoundTrip = value;
    stored(m_defaults.setBool(kRoundTrip, value));
    announce(&AppSettings::wordRoundTripChanged);
}

void AppSettings::setWordInsertFormat(WordInsertFormat value)
{
    m_wordInsertFormat = value;
    stored(m_defaults.setString(kFormat, WordInsertFormats::rawValue(value)));
    announce(&AppSettings::wordInsertFormatChanged);
}

void AppSettings::setWordInsertLayout(WordInsertLayout value)
{
    m_wordInsertLayout = value;
    stored(m_defaults.setString(kLayout, WordInsertLayouts::rawValue(value)));
    announce(&AppSettings::wordInsertLayoutChanged);
}

// The whole style is one JSON value under one key, so changing a single part of it rewrites all of
// it.
void AppSettings::setPreviewStyle(const PreviewStyle& value)
{
    m_previewStyle = value;
    stored(m_defaults.setData(kStyle, value.toJson()));
    announce(&AppSettings::previewStyleChanged);
}

// Key code and modifiers are stored and announced separately: when both change, listeners briefly
// see the new one combined with the old other.
void AppSettings::setHotkeyKeyCode(int value)
{
    m_hotkeyKeyCode = value;
    stored(m_defaults.setInteger(kKeyCode, value));
    announce(&AppSettings::hotkeyKeyCodeChanged);
}

void AppSettings::setHotkeyModifiers(int value)
{
    m_hotkeyModifiers = value;
    stored(m_defaults.setInteger(kModifiers, value));
    announce(&AppSettings::hotkeyModifiersChanged);
}

// The assignment must come first, because writeApiKey() takes the key from m_apiKey.
void AppSettings::setApiKey(const QString& value)
{
    m_apiKey = value;
    writeApiKey();
    apiKeyTaken();
    announce(&AppSettings::apiKeyChanged);
}

void AppSettings::editApiKey(const QString& value)
{
    m_apiKey = value;
    m_apiKeyUnsaved = true;
    apiKeyTaken();
    announce(&AppSettings::apiKeyChanged);
}

// The destructor calls this as well, so an edit that nobody saved explicitly is still sent to the
// store.
void AppSettings::saveApiKey()
{
    if (m_apiKeyUnsaved)
        writeApiKey();
}

// Takes the result of each user-defaults write and reports only the first failure of a row: for
// fail, fail, success, fail, saveFailed() goes out at the first and the fourth.
void AppSettings::stored(bool written)
{
    if (written) {
        m_saveFailing = false;
        return;
    }
    if (m_saveFailing)
        return;
    // Set before the signal, so a slot that writes another setting and fails again does not cause
    // a second report.
    m_saveFailing = true;
    emit saveFailed(m_defaults.lastWriteError());
}

void AppSettings::announce(void (AppSettings::*signal)())
{
    emit(this->*signal)();
    emit changed();
}

// The state starts as true, so a first operation that succeeds emits nothing; only a switch
// between working and failing does.
void AppSettings::setKeyringState(bool ok)
{
    if (m_apiKeyInKeyring == ok)
        return;
    m_apiKeyInKeyring = ok;
    emit apiKeyInKeyringChanged();
}

// Goes through the setters, so both values are stored and changed() fires twice; at the first one
// the new URL still stands beside the old model.
void AppSettings::apply(const AIProviderPreset& preset)
{
    setAiBaseURL(preset.baseURL);
    setAiModel(preset.model);
}

// Returns a snapshot: settings changed later do not reach a configuration already handed out.
AIConfiguration AppSettings::aiConfiguration() const
{
    AIConfiguration c;
    c.baseURL = m_aiBaseURL;
    c.model = m_aiModel;
    c.apiKey = m_apiKey;
    c.temperature = 0.0;
    c.extraPrompt = m_extraPrompt;
    return c;
}

QString AppSettings::hotkeyDisplay() const
{
    return hotkeyDisplay(m_hotkeyKeyCode, m_hotkeyModifiers);
}

// Tests each bit by itself and ignores unknown ones. For 19 and 768, control (4096) and option
// (2048) are not set, shift (512) and command (256) are, which gives ⇧⌘ and then "2". The order of
// the tests fixes the order of the symbols.
QString AppSettings::hotkeyDisplay(int keyCode, int modifiers)
{
    QString out;
    if (modifiers & controlKey)
        out += QChar(0x2303);
    if (modifiers & optionKey)
        out += QChar(0x2325);
    if (modifiers & shiftKey)
        out += QChar(0x21E7);
    if (modifiers & commandKey)
        out += QChar(0x2318);
    return out + keyName(keyCode);
}

// Codes follow key positions, not the alphabet or the digits, so a label cannot be computed from
// its neighbour.
QString AppSettings::keyName(int keyCode)
{
    // Virtual key codes of the ANSI keyboard layout.
    switch (keyCode) {
    case 0: return QStringLiteral("A");
    case 1: return QStringLiteral("S");
    case 2: return QStringLiteral("D");
    case 3: return QStringLiteral("F");
    case 4: return QStringLiteral("H");
    case 5: return QStringLiteral("G");
    case 6: return QStringLiteral("Z");
    case 7: return QStringLiteral("X");
    case 8: return QStringLiteral("C");
    case 9: return QStringLiteral("V");
    case 11: return QStringLiteral("B");
    case 12: return QStringLiteral("Q");
    case 13: return QStringLiteral("W");
    case 14: return QStringLiteral("E");
    case 15: return QStringLiteral("R");
    case 16: return QStringLiteral("Y");
    case 17: return QStringLiteral("T");
    case 18: return QStringLiteral("1");
    case 19: return QStringLiteral("2");
    case 20: return QStringLiteral("3");
    case 21: return QStringLiteral("4");
    // The digits are out of sequence from here: 22 is "6" and 23 is "5", 26 is "7" and 25 is "9".
    case 22: return QStringLiteral("6");
    case 23: return QStringLiteral("5");
    case 24: return QStringLiteral("=");
    case 25: return QStringLiteral("9");
    case 26: return QStringLiteral("7");
    case 27: return QStringLiteral("-");
    case 28: return QStringLiteral("8");
    case 29: return QStringLiteral("0");
    case 31: return QStringLiteral("O");
    case 32: return QStringLiteral("U");
    case 34: return QStringLiteral("I");
    case 35: return QStringLiteral("P");
    case 37: return QStringLiteral("L");
    case 38: return QStringLiteral("J");
    case 40: return QStringLiteral("K");
    case 45: return QStringLiteral("N");
    case 46: return QStringLiteral("M");
    // Unlike the letters, digits and signs, this label is a word and has to be translated.
    case 49: return L(QStringLiteral("空格"));
    case 50: return QStringLiteral("`");
    default: break;
    }
    // Reached by the gaps in the table, such as 10 or 36. The number is joined on first, so L()
    // receives "键36" as one text.
    return L(QStringLiteral("键") + QString::number(keyCode));
}
