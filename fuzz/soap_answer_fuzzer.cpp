// libFuzzer target: any bytes as the report-generation service's answer.
// It is read or refused with the client's own error, never more.
#include "autoprint/KymRptWS.h"
#include "platform/Errors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QString result = ReadSoapAnswer(body, QStringLiteral("genReport"));
        const auto decoded = QByteArray::fromBase64Encoding(result.trimmed().toLatin1());
        (void)decoded;
    } catch (const EKymError&) {
        // a Fault or an unreadable answer: the row's error
    }
    return 0;
}
