// libFuzzer target: any bytes as a report file. It either fails with
// EReportFileError or reads a definition that writes back to an equal one.

#include "reportengine/ReportFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const ReportDefinition report = ParseReportXml(xml, QStringLiteral("fuzz.rpt"));
        const ReportDefinition again = ParseReportXml(ReportXml(report), QStringLiteral("again.rpt"));
        if (!(again == report))
            std::abort();
    } catch (const EReportFileError&) {}
    return 0;
}
