#pragma once

#include "core/AIProviderPreset.h"
#include "core/Models.h"
#include "core/PreviewStyle.h"
#include "core/WordInsertOptions.h"
#include "engines/RecognitionEngine.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QThreadPool;
class SecretStore;
class UserDefaults;

// The user's settings. Every setter writes its user-defaults key (or, for the API key, the
// Secret Service) at once, also when the value is unchanged, then emits its own signal and
// changed(). A stored value of the wrong type or an unknown raw value reads as the default
// and stays stored as it is. A failed write keeps the value in effect, goes out again with
// the next write, and is reported by saveFailed() once until a write succeeds. Main thread
// only.
//
// A secret store that may wait (the Secret Service) is called on a thread of its own, one
// call after the other: the stored API key arrives a moment after construction
// (apiKeyLoaded), and its writes land later. Destruction waits for the writes.
class AppSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(EngineKind engine READ engine WRITE setEngine NOTIFY engineChanged)
    Q_PROPERTY(QString aiBaseURL READ aiBaseURL WRITE setAiBaseURL NOTIFY aiBaseURLChanged)
    Q_PROPERTY(QString aiModel READ aiModel WRITE setAiModel NOTIFY aiModelChanged)
    Q_PROPERTY(bool autoCopy READ autoCopy WRITE setAutoCopy NOTIFY autoCopyChanged)
    Q_PROPERTY(QString extraPrompt READ extraPrompt WRITE setExtraPrompt NOTIFY extraPromptChanged)
    Q_PROPERTY(bool autoEnhance READ autoEnhance WRITE setAutoEnhance NOTIFY autoEnhanceChanged)
    Q_PROPERTY(bool wordRoundTrip READ wordRoundTrip WRITE setWordRoundTrip NOTIFY wordRoundTripChanged)
    Q_PROPERTY(WordInsertFormat wordInsertFormat READ wordInsertFormat WRITE setWordInsertFormat NOTIFY wordInsertFormatChanged)
    Q_PROPERTY(WordInsertLayout wordInsertLayout READ wordInsertLayout WRITE setWordInsertLayout NOTIFY wordInsertLayoutChanged)
    Q_PROPERTY(PreviewStyle previewStyle READ previewStyle WRITE setPreviewStyle NOTIFY previewStyleChanged)
    Q_PROPERTY(int hotkeyKeyCode READ hotkeyKeyCode WRITE setHotkeyKeyCode NOTIFY hotkeyKeyCodeChanged)
    Q_PROPERTY(int hotkeyModifiers READ hotkeyModifiers WRITE setHotkeyModifiers NOTIFY hotkeyModifiersChanged)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY apiKeyChanged)
    Q_PROPERTY(bool apiKeyInKeyring READ apiKeyInKeyring NOTIFY apiKeyInKeyringChanged)
    Q_PROPERTY(bool apiKeyLoaded READ apiKeyLoaded NOTIFY apiKeyLoadedChanged)

public:
    // The Secret Service account of the API key.
    static constexpr const char* keychainAccount = "openai-compatible-api-key";

    // Carbon modifier bits of the stored hot-key mask.
    static constexpr int commandKey = 256;
    static constexpr int shiftKey = 512;
    static constexpr int optionKey = 2048;
    static constexpr int controlKey = 4096;

    // Over the standard user defaults and the Secret Service.
    explicit AppSettings(QObject* parent = nullptr);
    // Over given stores (tests); both must outlive this object.
    AppSettings(UserDefaults& defaults, SecretStore& secrets, QObject* parent = nullptr);
    ~AppSettings() override;

    EngineKind engine() const { return m_engine; }
    QString aiBaseURL() const { return m_aiBaseURL; }
    QString aiModel() const { return m_aiModel; }
    bool autoCopy() const { return m_autoCopy; }
    QString extraPrompt() const { return m_extraPrompt; }
    bool autoEnhance() const { return m_autoEnhance; }
    bool wordRoundTrip() const { return m_wordRoundTrip; }
    WordInsertFormat wordInsertFormat() const { return m_wordInsertFormat; }
    WordInsertLayout wordInsertLayout() const { return m_wordInsertLayout; }
    PreviewStyle previewStyle() const { return m_previewStyle; }
    int hotkeyKeyCode() const { return m_hotkeyKeyCode; }
    int hotkeyModifiers() const { return m_hotkeyModifiers; }
    QString apiKey() const { return m_apiKey; }
    // False when the Secret Service could not be reached or refused the last operation:
    // the key in memory then lasts for this session only (it is never written elsewhere).
    bool apiKeyInKeyring() const { return m_apiKeyInKeyring; }
    // True once the stored key has been read (or failed to be), or a key was set or edited
    // before that: apiKey() is then the key to use.
    bool apiKeyLoaded() const { return m_apiKeyLoaded; }
    // Secret store calls started and not yet landed.
    bool secretsBusy() const { return m_secretCalls > 0; }

    void setEngine(EngineKind value);
    void setAiBaseURL(const QString& value);
    void setAiModel(const QString& value);
    void setAutoCopy(bool value);
    void setExtraPrompt(const QString& value);
    void setAutoEnhance(bool value);
    void setWordRoundTrip(bool value);
    void setWordInsertFormat(WordInsertFormat value);
    void setWordInsertLayout(WordInsertLayout value);
    void setPreviewStyle(const PreviewStyle& value);
    void setHotkeyKeyCode(int value);
    void setHotkeyModifiers(int value);
    // An empty key deletes the stored item.
    void setApiKey(const QString& value);
    // The key as it is being typed: in effect at once, stored by saveApiKey() (a keyring
    // write per key press would be one prompt or one round trip each).
    void editApiKey(const QString& value);
    // Stores a key edited since it was last stored; nothing otherwise.
    void saveApiKey();

    // Takes the preset's base URL and model (also when empty); the key and prompt stay.
    void apply(const AIProviderPreset& preset);

    // The remote service's settings as they stand (no trimming), temperature 0.
    AIConfiguration aiConfiguration() const;

    // The hot key as the interface shows it, e.g. ⇧⌘2.
    QString hotkeyDisplay() const;
    static QString hotkeyDisplay(int keyCode, int modifiers);
    // The label of a virtual key code; "键" and the code, through L(), for codes without one.
    static QString keyName(int keyCode);

signals:
    // After every assignment of any setting.
    void changed();
    void engineChanged();
    void aiBaseURLChanged();
    void aiModelChanged();
    void autoCopyChanged();
    void extraPromptChanged();
    void autoEnhanceChanged();
    void wordRoundTripChanged();
    void wordInsertFormatChanged();
    void wordInsertLayoutChanged();
    void previewStyleChanged();
    void hotkeyKeyCodeChanged();
    void hotkeyModifiersChanged();
    void apiKeyChanged();
    void apiKeyInKeyringChanged();
    void apiKeyLoadedChanged();
    // The settings file could not be written: the localised text for the user.
    void saveFailed(const QString& message);

private:
    // Emits the property's own signal, then changed().
    void announce(void (AppSettings::*signal)());
    void setKeyringState(bool ok);
    void stored(bool written);

    struct SecretOutcome;
    // Runs `call` on the secret store, on the store's own thread when it may wait, and hands
    // its outcome to `landed` on this thread, unless this object is gone by then.
    void callSecrets(std::function<SecretOutcome(SecretStore&)> call, std::function<void(const SecretOutcome&)> landed);
    void readApiKey();
    void writeApiKey();
    void apiKeyTaken();

    UserDefaults& m_defaults;
    SecretStore& m_secrets;

    EngineKind m_engine = EngineKind::texo;
    QString m_aiBaseURL;
    QString m_aiModel;
    bool m_autoCopy = true;
    QString m_extraPrompt;
    bool m_autoEnhance = true;
    bool m_wordRoundTrip = true;
    WordInsertFormat m_wordInsertFormat = WordInsertFormat::svg;
    WordInsertLayout m_wordInsertLayout = WordInsertLayout::inlineText;
    PreviewStyle m_previewStyle;
    int m_hotkeyKeyCode = 19;
    int m_hotkeyModifiers = 768;
    QString m_apiKey;
    bool m_apiKeyInKeyring = true;
    bool m_apiKeyLoaded = false;
    bool m_apiKeyUnsaved = false;
    int m_secretCalls = 0;
    bool m_saveFailing = false;
    std::unique_ptr<QThreadPool> m_secretThread;
};
