// libFuzzer target: any text as a mail template. Every tag is replaced once
// by its value, and a value is never read again as a tag.
#include "autoprint/MailDistribution.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (text.contains(u'\x01'))
        return 0;
    int calls = 0;
    const QString produced = TMailDistribution::Produce(text, [&calls](const QString& tag) -> QString {
        ++calls;
        return QStringLiteral("\x01<#") + tag + QStringLiteral(">");  // a value that looks like a tag
    });
    if (produced.count(u'\x01') != calls)
        std::abort();
    return 0;
}
