// English of the texts this program shows beyond the interface table: messages of the Linux
// platform layers and of the safe forms of operations. Keys are disjoint from both tables.
#include "l10n/L10nTables.h"

namespace {

constexpr L10nPair kPairs[] = {
    // Remote AI engine and downloads
    {"请求超时", "The request timed out"},
    {"拒绝从 HTTPS 重定向到 HTTP", "Refused a redirect from HTTPS to HTTP"},
    {"API Key 含有换行等控制字符", "The API key contains line breaks or other control characters"},
    // Screen capture where the desktop session allows none
    {"无法截取屏幕", "Cannot capture the screen"},
    {"当前桌面会话不允许应用读取屏幕画面（例如 Wayland 会话）。\n"
     "可以用 Ctrl+V 粘贴图片、直接把图片拖进窗口，或用 Ctrl+O 打开图片文件。",
     "This desktop session does not let applications read the screen (for example a Wayland session).\n"
     "Paste an image with Ctrl+V, drag an image into the window, or open an image file with Ctrl+O."},
    // Saving the history and the settings
    {"无法先另存一份无法解析的旧文件", "could not first keep a copy of the unreadable old file"},
    // Settings sheet: the fast model's state, a key that cannot reach the keyring, hot keys the desktop refuses
    {"未安装 · 需要下载约 80 MB", "Not installed · Needs a download of about 80 MB"},
    {"系统密钥环现在用不了：这个密钥只在本次运行中有效，不会写进任何文件。",
     "The system keyring is unavailable right now: this key lasts for this session only and is never written to a file."},
    {"当前桌面会话不支持全局快捷键，组合键已保存但不会生效。",
     "This desktop session does not support global shortcuts; the combination is saved but has no effect."},
    {"%@ 已被其他程序占用，暂时仍用 %@；下次启动会再试。",
     "%@ is taken by another program; %@ stays in use for now. Quillex tries again at the next start."},
    {"%@ 已被其他程序占用，现在没有可用的全局快捷键；下次启动会再试。",
     "%@ is taken by another program; no global shortcut is active now. Quillex tries again at the next start."},
    // The live preview's own words
    {"在左侧输入 LaTeX，这里实时预览", "Type LaTeX on the left to see it here"},
    {"渲染失败：", "Cannot typeset: "},
    // The editor's find row
    {"查找", "Find"},
    {"上一处", "Previous Match"},
    {"下一处", "Next Match"},
    {"关闭查找", "Close Find"},
    {"没有找到", "Not found"},
    // Word template installer
    {"找不到 Quillex.dotm（先跑 Scripts/build-word-addin.sh）", "Quillex.dotm not found (run Scripts/build-word-addin.sh first)"},
    // Notes on a recognised picture, each composed whole before it is translated
    {"图像模糊，已自动增强后识别", "Blurry image, enhanced before recognition"},
    {"图像模糊，可能影响精度", "Blurry image; accuracy may suffer"},
    {"图像对比度低，已自动增强后识别", "Low-contrast image, enhanced before recognition"},
    {"图像对比度低，可能影响精度", "Low-contrast image; accuracy may suffer"},
    {"结果不可信", "the result is not trustworthy"},
    {"；", "; "},
};

// Sentences with a variable part ("⟦V⟧"), tried after the sentence templates of the
// interface.
constexpr L10nPair kTemplates[] = {
    {"Texo 没能可靠还原这张图（⟦V⟧）。建议换「AI 高精度」，或把公式分小一点重截。",
     "Texo could not read this picture reliably (⟦V⟧). Try “AI High Accuracy”, or capture the formula in smaller parts."},
    // Answers too large to take
    {"服务的回复超过 ⟦V⟧ MB，已停止接收", "the service's reply is larger than ⟦V⟧ MB; receiving stopped"},
    {"识别结果超过 ⟦V⟧ 个字符，未采用", "the recognised text is longer than ⟦V⟧ characters and was not used"},
    {"⟦V⟧ 不是有效的模型文件，已删除", "⟦V⟧ is not a valid model file and was deleted"},
};

} // namespace

std::span<const L10nPair> EnglishAddedStrings::pairs()
{
    return kPairs;
}

std::span<const L10nPair> EnglishAddedStrings::templatePairs()
{
    return kTemplates;
}
