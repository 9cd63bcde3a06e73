/*
 * Builds the fixed list of service presets, from ready-made endpoints to a last entry whose
 * address and model are empty for the user to fill in. Texts passed through L are translated while
 * the list is built, so a stored list keeps the language it was made in.
 */
#include "core/AIProviderPreset.h"

#include "l10n/L10n.h"

QList<AIProviderPreset> AIProviderPreset::all()
{
    // Each entry is filled by position as name, baseURL, model, note; reordering the fields would
    // silently swap the strings.
    return {
        {L(QStringLiteral("阿里云百炼（通义）")), QStringLiteral("https://dashscope.aliyuncs.com/compatible-mode/v1"),
         QStringLiteral("qwen-vl-max"), L(QStringLiteral("国内可直连，公式识别效果好"))},
        {L(QStringLiteral("智谱 GLM-4V")), QStringLiteral("https://open.bigmodel.cn/api/paas/v4"),
         QStringLiteral("glm-4v-plus"), L(QStringLiteral("国内可直连，速度较快"))},
        {L(QStringLiteral("硅基流动")), QStringLiteral("https://api.siliconflow.cn/v1"),
         QStringLiteral("Qwen/Qwen2.5-VL-72B-Instruct"), L(QStringLiteral("聚合多家模型"))},
        {QStringLiteral("OpenAI"), QStringLiteral("https://api.openai.com/v1"), QStringLiteral("gpt-4o-mini"),
         L(QStringLiteral("需要海外网络"))},
        {QStringLiteral("Gemini"), QStringLiteral("https://generativelanguage.googleapis.com/v1beta/openai"),
         QStringLiteral("gemini-2.0-flash"), L(QStringLiteral("OpenAI 兼容端点"))},
        {QStringLiteral("DeepSeek"), QStringLiteral("https://api.deepseek.com/v1"), QStringLiteral("deepseek-chat"),
         L(QStringLiteral("纯文本模型，不支持图片"))},
        {L(QStringLiteral("自定义")), QString(), QString(), L(QStringLiteral("填写任意 OpenAI 兼容地址"))},
    };
}
