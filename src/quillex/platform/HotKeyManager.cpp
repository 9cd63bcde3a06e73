#include "platform/HotKeyManager.h"

#include "platform/GlobalHotKey.h"

#include <QCoreApplication>
#include <QPointer>

HotKeyManager& HotKeyManager::shared()
{
    // Owned by the application object; lives until the process ends.
    static QPointer<HotKeyManager> instance;
    if (!instance)
        instance = new HotKeyManager(QCoreApplication::instance());
    return *instance;
}

HotKeyManager::HotKeyManager(QObject* parent)
    : HotKeyManager(std::make_unique<GlobalHotKey>(), parent)
{
}

HotKeyManager::HotKeyManager(std::unique_ptr<GlobalHotKey> hotKey, QObject* parent)
    : QObject(parent)
    , m_hotKey(std::move(hotKey))
{
}

HotKeyManager::~HotKeyManager()
{
    m_hotKey->release();
}

bool HotKeyManager::registerHotKey(quint32 keyCode, quint32 carbonModifiers)
{
    if (m_registered) {
        m_hotKey->release();
        m_registered = false;
        m_combination.reset();
    }
    if (!m_handlerInstalled) {
        // The press arrives inside the event dispatch; the owner's action (which may open
        // windows or grab the keyboard) runs on the next turn instead, once per press.
        m_hotKey->onPressed = [this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (onTrigger)
                        onTrigger();
                },
                Qt::QueuedConnection);
        };
        m_handlerInstalled = true;
    }
    m_registered = m_hotKey->grab(keyCode, carbonModifiers);
    if (m_registered)
        m_combination = Combination{keyCode, carbonModifiers};
    return m_registered;
}
