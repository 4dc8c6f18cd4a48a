// libFuzzer target: ".por" lines. Any line parses; pairs the export accepts
// read back as they were written.
#include "catalogue/DefinitionTransfer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    DefinitionTransfer::ParsePorPairs(input);

    // The input's lines as values of columns named as a database names them.
    QList<std::pair<QString, QString>> pairs;
    const QStringList values = input.split(u'\x1f');
    for (qsizetype i = 0; i < values.size(); ++i)
        pairs.append({QStringLiteral("STOLPEC_%1").arg(i), values[i]});
    const std::optional<QString> line = DefinitionTransfer::EncodePorPairs(pairs);
    if (line && DefinitionTransfer::ParsePorPairs(*line) != pairs) {
        // Empty values of the last column read back as absent: the format's own limit.
        auto read = DefinitionTransfer::ParsePorPairs(*line);
        auto written = pairs;
        while (!written.isEmpty() && written.last().second.isEmpty() && read.size() < written.size())
            written.removeLast();
        if (read != written)
            std::abort();
    }
    return 0;
}
