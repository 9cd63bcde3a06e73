// English of the texts this program shows beyond the interface table: messages of the Linux
// platform layers and of the safe forms of operations. Keys are disjoint from both tables.
#include "l10n/L10nTables.h"

namespace {

constexpr L10nPair kPairs[] = {
    // Remote AI engine and downloads
    {"请求超时", "The request timed out"},
    {"网络暂时不可用", "The network is unavailable"},
    {"重定向次数过多", "Too many redirects"},
    {"找不到文件", "File not found"},
    {"代理服务器出错", "The proxy server failed"},
    {"请求已取消", "The request was cancelled"},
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
    {"磁盘空间不足", "the disk is full"},
    {"文件超出允许的大小", "the file exceeds the allowed size"},
    {"文件系统是只读的", "the file system is read-only"},
    {"没有写入权限", "no permission to write"},
    {"文件夹不存在", "the folder does not exist"},
    {"写入出错", "write error"},
    // Why the diagnostic log cannot be written
    {"它是一个链接", "it is a link"},
    {"它不是普通文件", "it is not a regular file"},
    {"无法读取原文件", "cannot read the original file"},
    {"图片文件夹 images 不是普通文件夹（可能是链接），图片不写进去",
     "the images folder is not a plain folder (perhaps a link); pictures are not written into it"},
    // Settings sheet: the fast model's state, a key that cannot reach the keyring, hot keys the desktop refuses
    {"未安装 · 需要下载约 80 MB", "Not installed · Needs a download of about 80 MB"},
    {"密钥保存在系统密钥环，不写入偏好设置文件。", "The key is kept in the system keyring, never in the preferences file."},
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
    {"预览无法启动：%@", "The preview cannot start: %@"},
    {"渲染失败：", "Cannot typeset: "},
    {"公式太长，无法预览", "The formula is too long to preview"},
    {"正在排版公式…", "Typesetting the formula…"},
    // The editor's find row
    {"查找", "Find"},
    {"上一处", "Previous Match"},
    {"下一处", "Next Match"},
    {"关闭查找", "Close Find"},
    {"没有找到", "Not found"},
    // Word template installer
    {"找不到 Quillex.dotm（先跑 Scripts/build-word-addin.sh）", "Quillex.dotm not found (run Scripts/build-word-addin.sh first)"},
    // Word tab conversion of a selection too large to read
    {"Word 的选区太大（超过 16 MB），没有转换；少选一些再试",
     "Word's selection is too large to convert (over 16 MB); select less and try again"},
    // Notes on a recognised picture, each composed whole before it is translated
    {"图像模糊，已自动增强后识别", "Blurry image, enhanced before recognition"},
    {"图像模糊，可能影响精度", "Blurry image; accuracy may suffer"},
    {"图像对比度低，已自动增强后识别", "Low-contrast image, enhanced before recognition"},
    {"图像对比度低，可能影响精度", "Low-contrast image; accuracy may suffer"},
    {"结果不可信", "the result is not trustworthy"},
    {"；", "; "},
    {"、", ", "},
    // Word errors
    {"公式是空的，没什么可插入的", "The formula is empty; there is nothing to insert"},
    {"没有找到 Microsoft Word，无法直接插入", "Microsoft Word was not found, so the formula cannot be inserted directly"},
    {"没有获得控制 Word 的权限。到「系统设置 → 隐私与安全性 → 自动化」里勾选 Quillex 的 "
     "Microsoft Word，然后再试一次。",
     "Quillex may not control Word. Allow Microsoft Word for Quillex in the system's automation privacy "
     "settings, then try again."},
    {"Word 正被一个对话框挡着（授权、保存或转换提示），先把它点掉再插一次。",
     "A dialog (permission, saving or conversion) is blocking Word; close it and insert again."},
    // The local models' runtime
    {"会话创建失败", "Could not create the model session"},
    {"会话已释放", "The model session was released"},
    // The capture overlay
    {"拖拽选择公式区域　·　Esc 取消", "Drag over the formula  ·  Esc to cancel"},
    // The fast model's download, with the running byte count
    {"正在下载 %@（%@ / %@ MB）", "Downloading %@ (%@ / %@ MB)"},
    {"正在下载 %@（%@ / %@ KB）", "Downloading %@ (%@ / %@ KB)"},
    // The main window's keyboard stops that show no text of their own
    {"学段", "School Level"},
    {"清除搜索", "Clear Search"},
};

// Sentences with a variable part ("⟦V⟧"), tried after the sentence templates of the
// interface.
constexpr L10nPair kTemplates[] = {
    {"有 ⟦V⟧ 条历史记录无法读取，原文件已另存为 ⟦V⟧",
     "History entries that could not be read: ⟦V⟧; the file holding them was kept as ⟦V⟧"},
    {"有 ⟦V⟧ 条历史记录无法读取，原文件无法移开（⟦V⟧），本次运行不保存历史记录",
     "History entries that could not be read: ⟦V⟧; the file holding them could not be moved aside (⟦V⟧), so it "
     "is left as it is and the history is not saved until Quillex is started again"},
    {"历史记录文件超过 ⟦V⟧ MB，未读取，原文件已另存为 ⟦V⟧",
     "The history file is larger than ⟦V⟧ MB and was not read; it was kept as ⟦V⟧"},
    {"历史记录文件超过 ⟦V⟧ MB，未读取，原文件无法移开（⟦V⟧），本次运行不保存历史记录",
     "The history file is larger than ⟦V⟧ MB and was not read; it could not be moved aside (⟦V⟧), so it is left "
     "as it is and the history is not saved until Quillex is started again"},
    {"链接超过 ⟦V⟧ KB，没有打开", "The link is longer than ⟦V⟧ KB and was not opened"},
    {"历史记录文件无法读取，原文件已另存为 ⟦V⟧",
     "The history file could not be read; it was kept as ⟦V⟧"},
    {"历史记录文件无法读取，原文件无法移开（⟦V⟧），本次运行不保存历史记录",
     "The history file could not be read; it could not be moved aside (⟦V⟧), so it is left as it is and the "
     "history is not saved until Quillex is started again"},
    {"history.json 不是普通文件，已移到 ⟦V⟧", "history.json is not a regular file; it was moved to ⟦V⟧"},
    {"history.json 不是普通文件，无法移开（⟦V⟧），本次运行不保存历史记录",
     "history.json is not a regular file and could not be moved aside (⟦V⟧), so it is left as it is and the "
     "history is not saved until Quillex is started again"},
    {"诊断日志写不进去（⟦V⟧），之后的记录会丢失：⟦V⟧",
     "Cannot write the log (⟦V⟧); its entries are lost: ⟦V⟧"},
    {"Texo 没能可靠还原这张图（⟦V⟧）。建议换「AI 高精度」，或把公式分小一点重截。",
     "Texo could not read this picture reliably (⟦V⟧). Try “AI High Accuracy”, or capture the formula in smaller parts."},
    {"插入 Word 失败：⟦V⟧", "Inserting into Word failed: ⟦V⟧"},
    // The local models' runtime: its messages after the step that failed
    {"找不到 ONNX Runtime 动态库（已尝试 ⟦V⟧ 个位置）", "ONNX Runtime library not found (tried ⟦V⟧ locations)"},
    {"创建运行环境失败: ⟦V⟧", "Could not create the runtime environment: ⟦V⟧"},
    {"创建会话选项失败: ⟦V⟧", "Could not create the session options: ⟦V⟧"},
    {"加载模型失败: ⟦V⟧", "Could not load the model: ⟦V⟧"},
    {"读取输出形状失败: ⟦V⟧", "Could not read the output shape: ⟦V⟧"},
    {"读取维度数失败: ⟦V⟧", "Could not read the number of dimensions: ⟦V⟧"},
    {"读取维度失败: ⟦V⟧", "Could not read the dimensions: ⟦V⟧"},
    {"读取元素类型失败: ⟦V⟧", "Could not read the element type: ⟦V⟧"},
    {"读取输出数据失败: ⟦V⟧", "Could not read the output data: ⟦V⟧"},
    {"创建内存信息失败: ⟦V⟧", "Could not create the memory info: ⟦V⟧"},
    {"创建输入张量失败: ⟦V⟧", "Could not create the input tensor: ⟦V⟧"},
    {"推理失败: ⟦V⟧", "Inference failed: ⟦V⟧"},
    {"缺少输入 ⟦V⟧", "Missing input ⟦V⟧"},
    {"输入 ⟦V⟧ 的元素个数与形状不符", "The element count of input ⟦V⟧ does not match its shape"},
    // Answers too large to take
    {"服务的回复超过 ⟦V⟧ MB，已停止接收", "the service's reply is larger than ⟦V⟧ MB; receiving stopped"},
    {"识别结果超过 ⟦V⟧ 个字符，未采用", "the recognised text is longer than ⟦V⟧ characters and was not used"},
    {"⟦V⟧ 不是有效的模型文件，已删除", "⟦V⟧ is not a valid model file and was deleted"},
    {"Texo 模型尚未下载（应在 ⟦V⟧）。请到设置里点“下载模型”。",
     "The Texo model is not downloaded yet (it belongs in ⟦V⟧). Click “Download Model” in Settings."},
    // A model file that parses but is not the fast engine's, and why
    {"⟦V⟧ 不是快速识别的模型（⟦V⟧），已删除", "⟦V⟧ is not the Fast Recognition model (⟦V⟧) and was deleted"},
    {"⟦V⟧ 不是快速识别的模型（⟦V⟧）。请到设置里点“下载模型”重新下载。",
     "⟦V⟧ is not the Fast Recognition model (⟦V⟧). Download it again with “Download Model” in Settings."},
    {"⟦V⟧ 不是有效的模型文件。请到设置里点“下载模型”重新下载。",
     "⟦V⟧ is not a valid model file. Download it again with “Download Model” in Settings."},
    {"⟦V⟧ 不是快速识别的模型（⟦V⟧），正在后台重新下载（约 80MB）…",
     "⟦V⟧ is not the Fast Recognition model (⟦V⟧); downloading it again in the background (about 80 MB)…"},
    {"⟦V⟧ 不是有效的模型文件，正在后台重新下载（约 80MB）…",
     "⟦V⟧ is not a valid model file; downloading it again in the background (about 80 MB)…"},
    {"⟦V⟧ 不是快速识别的模型（⟦V⟧）。点“下载模型”重新下载。",
     "⟦V⟧ is not the Fast Recognition model (⟦V⟧). Click “Download Model” to download it again."},
    {"⟦V⟧ 不是有效的模型文件。点“下载模型”重新下载。",
     "⟦V⟧ is not a valid model file. Click “Download Model” to download it again."},
    {"没有输入 ⟦V⟧", "no input ⟦V⟧"},
    {"没有输出 ⟦V⟧", "no output ⟦V⟧"},
    {"多了输入 ⟦V⟧", "an input ⟦V⟧ the engine does not give"},
    {"只有 ⟦V⟧，应约 ⟦V⟧", "only ⟦V⟧ instead of about ⟦V⟧"},
    // A model file the runtime refused to load, and why (the runtime's own words)
    {"⟦V⟧ 无法被 ONNX Runtime 加载（⟦V⟧）", "⟦V⟧ could not be loaded by ONNX Runtime (⟦V⟧)"},
    {"⟦V⟧ 无法被 ONNX Runtime 加载（⟦V⟧）。", "⟦V⟧ could not be loaded by ONNX Runtime (⟦V⟧)."},
    {"⟦V⟧ 无法被 ONNX Runtime 加载（⟦V⟧）。请到设置里点“下载模型”重新下载。",
     "⟦V⟧ could not be loaded by ONNX Runtime (⟦V⟧). Download it again with “Download Model” in Settings."},
    {"⟦V⟧ 无法被 ONNX Runtime 加载（⟦V⟧）。点“下载模型”重新下载。",
     "⟦V⟧ could not be loaded by ONNX Runtime (⟦V⟧). Click “Download Model” to download it again."},
    {"⟦V⟧ 无法被 ONNX Runtime 加载（⟦V⟧），正在后台重新下载（约 80MB）…",
     "⟦V⟧ could not be loaded by ONNX Runtime (⟦V⟧); downloading it again in the background (about 80 MB)…"},
    // The same checks' verdicts alone, and before a download's failure
    {"⟦V⟧ 不是快速识别的模型（⟦V⟧）", "⟦V⟧ is not the Fast Recognition model (⟦V⟧)"},
    {"⟦V⟧ 不是快速识别的模型（⟦V⟧）。", "⟦V⟧ is not the Fast Recognition model (⟦V⟧)."},
    {"⟦V⟧ 不是有效的模型文件", "⟦V⟧ is not a valid model file"},
    {"⟦V⟧ 不是有效的模型文件。", "⟦V⟧ is not a valid model file."},
    // What a server's answer that is not a success means, its own status line beside
    {"服务器上没有这个文件（HTTP ⟦V⟧）", "The server has no such file (HTTP ⟦V⟧)"},
    {"服务器拒绝了访问（HTTP ⟦V⟧）", "The server refused access (HTTP ⟦V⟧)"},
    {"服务器正忙，请稍后再试（HTTP ⟦V⟧）", "The server is busy; try again later (HTTP ⟦V⟧)"},
    {"服务器出错（HTTP ⟦V⟧）", "The server failed (HTTP ⟦V⟧)"},
    {"服务器没有给出文件（HTTP ⟦V⟧）", "The server did not hand over the file (HTTP ⟦V⟧)"},
    // Why a download's connection failed
    {"⟦V⟧ 拒绝了连接", "⟦V⟧ refused the connection"},
    {"找不到服务器 ⟦V⟧", "Cannot find the server ⟦V⟧"},
    {"⟦V⟧ 中途断开了连接", "⟦V⟧ closed the connection"},
    {"与 ⟦V⟧ 的安全连接没有建立", "No secure connection to ⟦V⟧ could be made"},
    {"网络错误（代码 ⟦V⟧）", "Network error (code ⟦V⟧)"},
    // Notes after a Word insertion's status: the commands left out, and the brackets around
    // the notes (a fitting text of its own is matched before these).
    {"⟦V⟧ 处命令没能转换：⟦V⟧", "⟦V⟧ commands could not be converted: ⟦V⟧"},
    {"（⟦V⟧）", " (⟦V⟧)"},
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
