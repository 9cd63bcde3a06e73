/*
 * Posts arrow-key pairs through KeyNudger once two gates are open: the desktop's trust, whose
 * absence is logged, and an event source, whose absence ends the call silently.
 */
#include "word/WordNudge.h"

#include "core/Log.h"
#include "word/AccessibilityProbe.h"
#include "word/KeyNudger.h"

WordNudge::WordNudge(const AccessibilityProbe& trust, KeyNudger& keys)
    : m_trust(trust), m_keys(keys)
{
}

void WordNudge::nudge(int times) const
{
    if (!m_trust.isTrusted()) {
        WordBridge::log(QStringLiteral("nudge 跳过：没有辅助功能权限"));
        return;
    }
    if (!m_keys.openSource())
        return;
    for (int i = 0; i < times; ++i) {
        // An event that cannot be made is skipped; the others still go.
        for (const int key : {KeyNudger::rightArrow, KeyNudger::leftArrow}) {
            // Each key goes down, then up, before the next: `times` = 2 asks for eight events.
            m_keys.post(key, true);
            m_keys.post(key, false);
        }
    }
    WordBridge::log(QStringLiteral("nudge：已向 Word 发送方向键，触发选区变化"));
}
