// The model's settable properties: each setter announces a change through its own signal,
// once, and a write of the value already held announces nothing.

#include "ModelFixture.h"

#include <QMetaProperty>
#include <QSignalSpy>

#include <map>

namespace {

using PropertiesTest = ModelFixture;

// Watches every property of the model while calling one setter at a time, so a missing, doubled or
// misdirected signal shows up under the property's name.
TEST_F(PropertiesTest, EachSetterEmitsOnlyItsOwnSignalAndOnlyOnAChange)
{
    AppModel& m = makeModel();
    PreviewStyle larger = m.previewStyle();
    // Derived from the current style, so it is sure to differ from what the model holds.
    larger.fontSize += 10;
    const QUuid entry = QUuid::createUuid();
    // The order matters for errorMessage. It goes from absent to a text, then to an empty string,
    // then back to absent, and each step must count as a change.
    const struct
    {
        const char* property;
        std::function<void()> set;
    } cases[] = {
        {"latex", [&] { m.setLatex(QStringLiteral("x^2")); }},
        {"plainText", [&] { m.setPlainText(QStringLiteral("x squared")); }},
        {"statusMessage", [&] { m.setStatusMessage(QStringLiteral("状态")); }},
        {"errorMessage", [&] { m.setErrorMessage(QStringLiteral("错误")); }},
        {"errorMessage", [&] { m.setErrorMessage(QString()); }}, // empty is not absent
        {"errorMessage", [&] { m.setErrorMessage(std::nullopt); }},
        {"showSettings", [&] { m.setShowSettings(true); }},
        {"showFormulaPalette", [&] { m.setShowFormulaPalette(true); }},
        {"selectedHistoryID", [&] { m.setSelectedHistoryID(entry); }},
        {"lastEngineName", [&] { m.setLastEngineName(QStringLiteral("引擎")); }},
        {"previewStyle", [&] { m.setPreviewStyle(larger); }},
        {"editingFromWord", [&] { m.setEditingFromWord(true); }},
    };

    // Every property's notify signal, so that a setter wired to a neighbour's signal shows.
    std::map<QString, std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject* meta = m.metaObject();
    // Starting at propertyOffset() leaves out the properties inherited from QObject, so only the
    // model's own are watched.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        ASSERT_TRUE(property.hasNotifySignal()) << property.name();
        spies[QString::fromLatin1(property.name())] = std::make_unique<QSignalSpy>(&m, property.notifySignal());
    }

    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        // Guards against a misspelt name in the table: without a spy of that name the expected
        // signal would never be looked for.
        ASSERT_TRUE(spies.count(QString::fromLatin1(c.property)));
        // The first write changes the value and must give one signal; the second writes the same
        // value and must give none. The spies are cleared before each, so the counts do not add
        // up.
        for (int write = 1; write <= 2; ++write) {
            for (auto& [name, spy] : spies)
                spy->clear();
            c.set();
            for (const auto& [name, spy] : spies)
                EXPECT_EQ(spy->count(), write == 1 && name == QLatin1String(c.property) ? 1 : 0)
                    << name.toStdString() << ", write " << write;
        }
    }
}

} // namespace
