// Bytes → a message on the single-instance socket, as another process of the user sends it.
#include "FuzzApp.h"
#include "shell/SingleInstance.h"

#include <QFileInfo>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    qmd::fuzz::startApp();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QStringList> files = qmd::SingleInstance::readMessage(bytes);
    if (!files)
        return 0;
    // Only absolute paths of existing PDF files get through.
    for (const QString &file : *files) {
        const QFileInfo info(file);
        if (!info.isAbsolute() || !info.isFile() || info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
            __builtin_trap();
    }
    return 0;
}
