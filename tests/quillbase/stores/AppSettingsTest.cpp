/*
 * Checks that AppSettings keeps plain settings in a JSON file through UserDefaults and the API key
 * in a SecretStore, and what it does when either cannot be written. Most values go through a
 * setter, then are looked up in the store underneath or read by a second AppSettings on the same
 * stores, which stands for the next launch. With MemorySecretStore the key is there right after
 * construction; with HeldSecretStore it arrives from another thread, so those tests grant permits
 * and run the event loop until the work is done. The display language is shared by the whole
 * process, so a test that switches to English must switch back to Chinese.
 */
#include "stores/AppSettings.h"
#include "core/SecretStore.h"
#include "core/UserDefaults.h"
#include "l10n/L10n.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

// The account name as a QString, for looking into the secret store directly.
const QString kAccount = QString::fromLatin1(AppSettings::keychainAccount);

// GoogleTest builds a new fixture for each test, so each starts with no settings file and an empty
// secret store.
class AppSettingsTest : public ::testing::Test
{
protected:
    // Reads the file itself, not through UserDefaults, so it shows what is really on disk. A
    // missing file gives empty bytes.
    QByteArray fileBytes() const
    {
        QFile f(defaults.filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Must be declared before defaults, whose path is built from it. Members are destroyed in
    // reverse order, so the folder is removed last.
    QTemporaryDir dir;
    UserDefaults defaults{dir.path() + QStringLiteral("/defaults.json")};
    MemorySecretStore secrets;
};

// A secret store that may wait, as the Secret Service does: every call waits until the test
// lets it through, and it notes the values written and whether a call ran on the test's
// thread. A call held for longer than the bound gives up, so a fault ends the test.
class HeldSecretStore final : public SecretStore
{
public:
    Expected<std::optional<QString>, SecretError> read(const QString& account) override
    {
        hold();
        return items.read(account);
    }
    // The value is noted after the wait and before the result is known, so saved() lists the
    // writes that got past the gate, even one that then fails.
    Expected<Done, SecretError> save(const QString& value, const QString& account) override
    {
        hold();
        QMutexLocker lock(&m_lock);
        m_saved.append(value);
        return items.save(value, account);
    }
    Expected<Done, SecretError> remove(const QString& account) override
    {
        hold();
        return items.remove(account);
    }

    // Permits add up and may be given before the call arrives. A large number, such as 100, in
    // effect opens the gate for the whole test.
    void letThrough(int calls = 1) { m_gate.release(calls); }
    QStringList saved() const
    {
        QMutexLocker lock(&m_lock);
        return m_saved;
    }

    // read() and remove() do not take m_lock, so the tests touch this store directly only when no
    // call can be running: before an AppSettings is built, once it is no longer busy, or after it
    // is gone.
    MemorySecretStore items;
    // Atomic, like calls, because it is set on the thread that makes the call and read on the
    // test's thread.
    std::atomic<bool> calledOnTestThread = false;
    std::atomic<int> calls = 0;

private:
    // The call is counted and its thread checked before the wait, so both are known even for a
    // call still held. The result of tryAcquire is ignored: without a permit the call goes ahead
    // after five seconds.
    void hold()
    {
        ++calls;
        if (QThread::currentThread() == m_testThread)
            calledOnTestThread = true;
        m_gate.tryAcquire(1, 5000);
    }

    // Taken when the store is constructed, so the store has to be built on the test's own thread.
    QThread* m_testThread = QThread::currentThread();
    QSemaphore m_gate;
    mutable QMutex m_lock;
    QStringList m_saved;
};

} // namespace

TEST_F(AppSettingsTest, EmptyDefaultsReadEveryDefault)
{
    AppSettings s(defaults, secrets);
    EXPECT_EQ(s.engine(), EngineKind::texo);
    EXPECT_EQ(s.aiBaseURL(), QStringLiteral("https://dashscope.aliyuncs.com/compatible-mode/v1"));
    EXPECT_EQ(s.aiModel(), QStringLiteral("qwen-vl-max"));
    EXPECT_TRUE(s.autoCopy());
    EXPECT_TRUE(s.autoEnhance());
    EXPECT_TRUE(s.wordRoundTrip());
    EXPECT_EQ(s.wordInsertFormat(), WordInsertFormat::svg);
    EXPECT_EQ(s.wordInsertLayout(), WordInsertLayout::inlineText);
    EXPECT_EQ(s.previewStyle(), PreviewStyle::standard());
    EXPECT_EQ(s.extraPrompt(), QString());
    EXPECT_EQ(s.apiKey(), QString());
    EXPECT_EQ(s.hotkeyKeyCode(), 19);
    EXPECT_EQ(s.hotkeyModifiers(), 768);
    EXPECT_EQ(s.hotkeyDisplay(), QStringLiteral("⇧⌘2"));
    // Having no key is not a failure: the store answered, so the keyring counts as working.
    EXPECT_TRUE(s.apiKeyInKeyring());
    EXPECT_FALSE(QFile::exists(defaults.filePath())); // reading writes nothing
}

TEST_F(AppSettingsTest, WrongTypesAndUnknownValuesReadAsDefaultsAndStayStored)
{
    QFile f(defaults.filePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Each value has either the wrong JSON type, such as 42 for a string, "19" or 768.5 for an
    // integer, or a string the setting does not accept. "Display" fails because of its capital
    // letter.
    f.write(R"({"engineKind":"local","aiBaseURL":42,"aiModel":true,"autoCopy":"no","autoEnhance":0,)"
            R"("wordRoundTrip":null,"wordInsertFormat":"pdf","wordInsertLayout":"Display",)"
            R"("previewStyle":"bm90IGEgc3R5bGU=","aiExtraPrompt":["x"],"hotkeyKeyCode":"19","hotkeyModifiers":768.5})");
    // Closing flushes the buffer; without it fileBytes() could read an incomplete file.
    f.close();
    const QByteArray before = fileBytes();

    AppSettings s(defaults, secrets);
    EXPECT_EQ(s.engine(), EngineKind::texo);
    EXPECT_EQ(s.aiBaseURL(), AIProviderPreset::all().first().baseURL);
    EXPECT_EQ(s.aiModel(), QStringLiteral("qwen-vl-max"));
    EXPECT_TRUE(s.autoCopy());
    // The stored 0 is not taken as false: only a real JSON boolean counts, so the default true
    // stands.
    EXPECT_TRUE(s.autoEnhance());
    EXPECT_TRUE(s.wordRoundTrip());
    EXPECT_EQ(s.wordInsertFormat(), WordInsertFormat::svg);
    EXPECT_EQ(s.wordInsertLayout(), WordInsertLayout::inlineText);
    EXPECT_EQ(s.previewStyle(), PreviewStyle::standard());
    EXPECT_EQ(s.extraPrompt(), QString());
    EXPECT_EQ(s.hotkeyKeyCode(), 19);
    EXPECT_EQ(s.hotkeyModifiers(), 768);
    // A value that cannot be read is left as it was, not replaced by the default it reads as.
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(AppSettingsTest, SettersWriteThroughEveryTime)
{
    AppSettings s(defaults, secrets);
    QSignalSpy changed(&s, &AppSettings::changed);
    QSignalSpy engine(&s, &AppSettings::engineChanged);

    s.setEngine(EngineKind::ai);
    s.setEngine(EngineKind::ai); // an equal value is written and announced again
    EXPECT_EQ(engine.count(), 2);
    s.setAutoCopy(false);
    s.setWordInsertFormat(WordInsertFormat::native);
    s.setWordInsertLayout(WordInsertLayout::numberLeft);
    s.setHotkeyKeyCode(0);
    s.setHotkeyModifiers(6144);
    s.setExtraPrompt(QStringLiteral("只输出行内公式"));
    PreviewStyle style;
    style.fontSize = 15.5;
    style.colorHex = QStringLiteral("#D32F2F");
    s.setPreviewStyle(style);
    // One signal for each setter call above: two for the engine and one for each of the other
    // seven. engineChanged comes in addition to changed.
    EXPECT_EQ(changed.count(), 9);

    EXPECT_EQ(defaults.string(QStringLiteral("engineKind")), QStringLiteral("ai"));
    EXPECT_EQ(defaults.boolean(QStringLiteral("autoCopy")), false);
    EXPECT_EQ(defaults.string(QStringLiteral("wordInsertFormat")), QStringLiteral("native"));
    EXPECT_EQ(defaults.string(QStringLiteral("wordInsertLayout")), QStringLiteral("numberLeft"));
    // Key code 0 is a real key, the A in the display text below, so it must not be mistaken for a
    // missing value.
    EXPECT_EQ(defaults.integer(QStringLiteral("hotkeyKeyCode")), 0);
    EXPECT_EQ(defaults.string(QStringLiteral("aiExtraPrompt")), QStringLiteral("只输出行内公式"));

    // Reads everything afresh from the same defaults, as the next launch would.
    AppSettings again(defaults, secrets);
    EXPECT_EQ(again.engine(), EngineKind::ai);
    EXPECT_FALSE(again.autoCopy());
    EXPECT_EQ(again.wordInsertLayout(), WordInsertLayout::numberLeft);
    EXPECT_EQ(again.previewStyle(), style);
    EXPECT_EQ(again.hotkeyDisplay(), QStringLiteral("⌃⌥A"));
    EXPECT_EQ(again.extraPrompt(), QStringLiteral("只输出行内公式"));
}

TEST_F(AppSettingsTest, PresetsAndConfiguration)
{
    AppSettings s(defaults, secrets);
    s.setApiKey(QStringLiteral("sk-1"));
    s.setExtraPrompt(QStringLiteral(" p "));
    const QList<AIProviderPreset> presets = AIProviderPreset::all();
    ASSERT_EQ(presets.size(), 7);
    // The seventh preset, the custom one, is left out because its address and model are empty.
    for (const AIProviderPreset& p : presets.mid(0, 6)) {
        EXPECT_TRUE(p.baseURL.startsWith(QLatin1String("https://"))) << p.baseURL.toStdString();
        EXPECT_FALSE(p.baseURL.endsWith(QLatin1Char('/')));
    }
    s.apply(presets.at(1));
    EXPECT_EQ(s.aiModel(), QStringLiteral("glm-4v-plus"));
    EXPECT_TRUE(s.aiBaseURL().endsWith(QLatin1String("/api/paas/v4")));
    // Applying the custom preset clears both fields. The empty address counts as a choice and does
    // not fall back to the first preset.
    s.apply(presets.last());
    EXPECT_EQ(s.aiBaseURL(), QString());
    EXPECT_EQ(s.aiModel(), QString());
    EXPECT_EQ(defaults.string(QStringLiteral("aiBaseURL")), QString());

    const AIConfiguration c = s.aiConfiguration();
    EXPECT_EQ(c.apiKey, QStringLiteral("sk-1"));
    EXPECT_EQ(c.extraPrompt, QStringLiteral(" p ")); // as it stands, not trimmed
    EXPECT_EQ(c.temperature, 0.0);
    EXPECT_EQ(s.apiKey(), QStringLiteral("sk-1"));

    L10nStore::shared().set(ResolvedLanguage::en);
    // Names are resolved when all() is called, so this list stays English after the language is
    // switched back. Restoring it before the checks keeps the later tests in Chinese.
    const QList<AIProviderPreset> english = AIProviderPreset::all();
    L10nStore::shared().set(ResolvedLanguage::zhHans);
    EXPECT_EQ(english.first().name, QStringLiteral("Alibaba Cloud Bailian (Qwen)"));
    EXPECT_EQ(english.last().name, QStringLiteral("Custom"));
    // Only the names depend on the language; the model identifiers do not.
    EXPECT_EQ(english.at(2).model, presets.at(2).model);
}

TEST_F(AppSettingsTest, ApiKeyLivesInTheSecretStoreOnly)
{
    // Stored before AppSettings exists, as if left by an earlier launch.
    secrets.save(QStringLiteral("old-key"), kAccount);
    AppSettings s(defaults, secrets);
    EXPECT_EQ(s.apiKey(), QStringLiteral("old-key"));

    s.setApiKey(QStringLiteral("new-key"));
    EXPECT_EQ(secrets.items().value(kAccount), QStringLiteral("new-key"));
    EXPECT_FALSE(fileBytes().contains("new-key"));

    // A failing store keeps the old item; the new key lives for this session only.
    QSignalSpy keyring(&s, &AppSettings::apiKeyInKeyringChanged);
    secrets.setFailure(SecretError{SecretError::Kind::unavailable, QStringLiteral("no bus")});
    s.setApiKey(QStringLiteral("session-key"));
    EXPECT_EQ(s.apiKey(), QStringLiteral("session-key"));
    EXPECT_FALSE(s.apiKeyInKeyring());
    // The flag went from true to false once, so it is announced once.
    EXPECT_EQ(keyring.count(), 1);
    secrets.setFailure(std::nullopt);
    EXPECT_EQ(secrets.items().value(kAccount), QStringLiteral("new-key"));
    EXPECT_FALSE(fileBytes().contains("session-key"));

    // An empty key deletes the item; the next launch reads the empty key.
    s.setApiKey(QString());
    // Removing the item succeeded, and any successful store call clears the flag set by the failed
    // save.
    EXPECT_TRUE(s.apiKeyInKeyring());
    EXPECT_FALSE(secrets.items().contains(kAccount));
    EXPECT_EQ(AppSettings(defaults, secrets).apiKey(), QString());
}

// A store that fails at start-up is not fatal: the key reads as empty and the flag tells the user
// interface that the keyring is out of reach.
TEST_F(AppSettingsTest, UnreachableSecretStoreGivesAnEmptySessionKey)
{
    secrets.setFailure(SecretError{SecretError::Kind::unavailable, QStringLiteral("no bus")});
    AppSettings s(defaults, secrets);
    EXPECT_EQ(s.apiKey(), QString());
    EXPECT_FALSE(s.apiKeyInKeyring());
}

// A Secret Service slow to answer holds up neither start-up nor a change of the key: the
// stored key arrives when it comes, unless the user has set one by then.
TEST_F(AppSettingsTest, TheSecretServiceIsCalledOffTheMainThread)
{
    HeldSecretStore held;
    held.items.save(QStringLiteral("sk-stored"), kAccount);
    {
        AppSettings s(defaults, held);
        // The read is still waiting at the gate, so the constructor returned without it and the
        // key is empty for now.
        EXPECT_FALSE(s.apiKeyLoaded());
        EXPECT_EQ(s.apiKey(), QString());
        QSignalSpy keys(&s, &AppSettings::apiKeyChanged);
        held.letThrough();
        // qWaitFor runs the event loop while it waits, which lets the result found on the other
        // thread reach s. Simply blocking this thread would hold it back.
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.apiKeyLoaded(); }, 10000));
        EXPECT_EQ(s.apiKey(), QStringLiteral("sk-stored"));
        EXPECT_EQ(keys.count(), 1);
        EXPECT_TRUE(s.apiKeyInKeyring());

        s.setApiKey(QStringLiteral("sk-new"));
        EXPECT_EQ(s.apiKey(), QStringLiteral("sk-new")); // in effect before the write lands
        EXPECT_TRUE(s.secretsBusy());
        // The first permit was used up by the read, so the write needs its own.
        held.letThrough();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.secretsBusy(); }, 10000));
        EXPECT_EQ(held.items.items().value(kAccount), QStringLiteral("sk-new"));
    }
    {
        // A key typed while the stored one is still being read stands.
        AppSettings s(defaults, held);
        // Editing marks the key as loaded at once, though the read is still held, and writes
        // nothing yet.
        s.editApiKey(QStringLiteral("sk-typed"));
        EXPECT_TRUE(s.apiKeyLoaded());
        // Lets the read finish. It finds sk-new, which must not replace the typed key.
        held.letThrough();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.secretsBusy(); }, 10000));
        EXPECT_EQ(s.apiKey(), QStringLiteral("sk-typed"));
        held.letThrough(); // the edit is written when the settings go
    }
    // The scope has closed, so this shows that destroying the settings waits for the pending
    // write. The permit had to be given beforehand, since nothing could give it during the
    // destruction.
    EXPECT_EQ(held.items.items().value(kAccount), QStringLiteral("sk-typed"));
    EXPECT_FALSE(held.calledOnTestThread);

    // A store that fails: the key read as missing, the keyring flagged.
    held.items.setFailure(SecretError{SecretError::Kind::unavailable, QStringLiteral("no answer")});
    AppSettings s(defaults, held);
    held.letThrough();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.apiKeyLoaded(); }, 10000));
    EXPECT_EQ(s.apiKey(), QString());
    EXPECT_FALSE(s.apiKeyInKeyring());
}

// Typing a key writes it once, when the editing ends, with the last value.
TEST_F(AppSettingsTest, AnEditedKeyIsWrittenOnceWhenTheEditingEnds)
{
    HeldSecretStore held;
    // More permits than the test needs, so no call waits and only their number matters.
    held.letThrough(100);
    AppSettings s(defaults, held);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.apiKeyLoaded(); }, 10000));
    const QString key = QStringLiteral("sk-0123456789abcdefghijklmn");
    QSignalSpy keys(&s, &AppSettings::apiKeyChanged);
    // Types the key one character at a time: 27 prefixes, of lengths 1 to 27, and so 27 change
    // signals but no write.
    for (qsizetype n = 1; n <= key.size(); ++n)
        s.editApiKey(key.left(n));
    EXPECT_EQ(keys.count(), key.size());
    EXPECT_EQ(s.apiKey(), key);
    // Requests use the edited key at once, before it has been saved.
    EXPECT_EQ(s.aiConfiguration().apiKey, key);
    s.saveApiKey();
    s.saveApiKey(); // nothing new to write
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.secretsBusy(); }, 10000));
    EXPECT_EQ(held.saved(), QStringList{key});
    EXPECT_EQ(held.calls, 2); // the read and one write
}

// A settings file that cannot be written: the values stay in effect, the failure is
// reported once per streak, and the next write that succeeds carries them all.
TEST_F(AppSettingsTest, FailedWritesAreReportedOnceAndRetried)
{
    const QString folder = dir.path() + QStringLiteral("/blocked");
    const QString path = folder + QStringLiteral("/defaults.json");
    // Creates or removes a plain file at the folder's path. While it is there the folder cannot be
    // made, so every write of defaults.json fails. Returns whether the step itself worked.
    auto block = [&](bool on) {
        QFile blocker(folder); // a file where the folder belongs
        return on ? blocker.open(QIODevice::WriteOnly) : blocker.remove();
    };
    ASSERT_TRUE(block(true));
    UserDefaults blocked(path);
    AppSettings s(blocked, secrets);
    QSignalSpy failures(&s, &AppSettings::saveFailed);
    s.setAutoCopy(false);
    s.setAiModel(QStringLiteral("m"));
    // Two failed writes in a row belong to one streak and give one signal.
    ASSERT_EQ(failures.count(), 1);
    EXPECT_TRUE(failures.first().first().toString().contains(path));
    EXPECT_FALSE(s.autoCopy());

    ASSERT_TRUE(block(false));
    // Only the engine is set here, but the write carries the two earlier values as well, and its
    // success ends the streak.
    s.setEngine(EngineKind::ai);
    EXPECT_EQ(failures.count(), 1);
    // A new object on the same path, so the values come from the file and not from the memory of
    // blocked.
    UserDefaults written(path);
    EXPECT_EQ(written.boolean(QStringLiteral("autoCopy")), false);
    EXPECT_EQ(written.string(QStringLiteral("aiModel")), QStringLiteral("m"));
    EXPECT_EQ(written.string(QStringLiteral("engineKind")), EngineKinds::rawValue(EngineKind::ai));

    // The successful write created the folder, which has to go before a plain file can take its
    // name.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(block(true));
    s.setAutoEnhance(false);
    EXPECT_EQ(failures.count(), 2); // a new streak
}

// The mask is a sum of bits: 256 gives ⌘, 512 ⇧, 2048 ⌥ and 4096 ⌃. So 768 is 512 + 256, shown as
// ⇧⌘, and 4352 is 4096 + 256, shown as ⌃⌘. The symbols come in the fixed order ⌃⌥⇧⌘, followed by
// the key's name. A key without a name, such as 36, shows its number.
TEST(HotKeyText, DisplayText)
{
    struct Case { int code; int mask; QString text; };
    const Case cases[] = {
        {19, 768, QStringLiteral("⇧⌘2")},
        {0, 6144, QStringLiteral("⌃⌥A")},
        {49, 4352, QStringLiteral("⌃⌘空格")},
        {36, 256, QStringLiteral("⌘键36")},
        {22, 0, QStringLiteral("6")},
        {50, 768 | 1 | 1024 | 8192, QStringLiteral("⇧⌘`")}, // other bits add nothing
        {23, 256 | 512 | 2048 | 4096, QStringLiteral("⌃⌥⇧⌘5")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppSettings::hotkeyDisplay(c.code, c.mask), c.text) << c.code << " " << c.mask;
    // The word for the space key and the prefix of an unnamed key are translated; the symbols stay
    // the same.
    L10nStore::shared().set(ResolvedLanguage::en);
    EXPECT_EQ(AppSettings::hotkeyDisplay(49, 4352), QStringLiteral("⌃⌘Space"));
    EXPECT_EQ(AppSettings::keyName(36), QStringLiteral("Key 36"));
    L10nStore::shared().set(ResolvedLanguage::zhHans);
}

TEST(WordInsertOptions, RawValuesAndCodes)
{
    EXPECT_EQ(WordInsertLayouts::code(WordInsertLayout::numberLeft), 2);
    EXPECT_EQ(WordInsertLayouts::code(WordInsertLayout::numberRight), 3);
    EXPECT_EQ(WordInsertLayouts::rawValue(WordInsertLayout::inlineText), QStringLiteral("inline"));
    EXPECT_EQ(WordInsertLayouts::fromRawValue(QStringLiteral("numberRight")), WordInsertLayout::numberRight);
    // Raw values match by exact case, so "Inline" is unknown although "inline" is valid.
    EXPECT_FALSE(WordInsertLayouts::fromRawValue(QStringLiteral("Inline")));
    EXPECT_FALSE(WordInsertLayouts::isDisplay(WordInsertLayout::inlineText));
    EXPECT_TRUE(WordInsertLayouts::isDisplay(WordInsertLayout::numberLeft));
    EXPECT_EQ(WordInsertFormats::allCases(),
              (QList<WordInsertFormat>{WordInsertFormat::svg, WordInsertFormat::png, WordInsertFormat::native}));
    EXPECT_FALSE(WordInsertFormats::isImage(WordInsertFormat::native));
    EXPECT_EQ(WordInsertFormats::title(WordInsertFormat::png), QStringLiteral("PNG 图片"));
}
