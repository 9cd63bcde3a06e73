// English of the texts this program shows beyond the interface table: messages of the Linux
// platform layers and of the safe forms of operations. Keys are disjoint from both tables.
#include "l10n/L10nTables.h"

namespace {

constexpr L10nPair kPairs[] = {
    // Remote AI engine and downloads
    {"请求超时", "The request timed out"},
    {"拒绝从 HTTPS 重定向到 HTTP", "Refused a redirect from HTTPS to HTTP"},
    {"API Key 含有换行等控制字符", "The API key contains line breaks or other control characters"},
};

} // namespace

std::span<const L10nPair> EnglishAddedStrings::pairs()
{
    return kPairs;
}
