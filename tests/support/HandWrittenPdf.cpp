/*
 * Assembles PDF and TrueType bytes by hand, working out the byte positions that each format's
 * directory needs. pdfFromObjects notes positions while it appends the objects and lists them
 * afterwards; renamedTrueTypeFont builds a table through the big-endian helpers, appends it and
 * redirects the font's directory to it.
 */
#include "support/HandWrittenPdf.h"

#include <QtEndian>

namespace qmd::test {

namespace {

void appendU16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    out.append(bytes, 2);
}

void appendU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

QByteArray pdfFromObjects(const QList<QByteArray> &objects)
{
    QByteArray pdf = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object's header is appended: the first object starts at 9, the length
        // of the version line.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, hence the padding and the space before the newline: 9
    // becomes 0000000009.
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray renamedTrueTypeFont(const QByteArray &ttf, const QString &family, const QString &style,
                               const QString &postScriptName)
{
    // Naming table: family (1), face (2), full name (4), PostScript name (6), typographic
    // family (16) and face (17), in Windows Unicode English, sorted by name ID.
    const QString fullName = style == QLatin1String("Regular") ? family : family + QLatin1Char(' ') + style;
    const QList<std::pair<quint16, QString>> names = {
        {1, family}, {2, style}, {4, fullName}, {6, postScriptName}, {16, family}, {17, style},
    };
    QByteArray strings;
    QByteArray table;
    appendU16(table, 0);
    appendU16(table, quint16(names.size()));
    // The strings start after the 6-byte header and six 12-byte records, at 78.
    appendU16(table, quint16(6 + 12 * names.size()));
    for (const auto &[id, text] : names) {
        QByteArray utf16;
        for (QChar c : text)
            appendU16(utf16, c.unicode());
        appendU16(table, 3);      // Windows
        appendU16(table, 1);      // Unicode BMP
        appendU16(table, 0x409);  // English (United States)
        appendU16(table, id);
        appendU16(table, quint16(utf16.size()));
        // The offset counts from the start of the strings, so it is read before this text is
        // added.
        appendU16(table, quint16(strings.size()));
        strings += utf16;
    }
    table += strings;

    // The new table goes at the end of the file; its directory record points there.
    QByteArray font = ttf;
    // Tables start on four-byte boundaries: a font of 1001 bytes is padded to 1004.
    while (font.size() % 4)
        font.append('\0');
    const quint32 tableOffset = quint32(font.size());
    font += table;
    const int tableCount = qFromBigEndian<quint16>(ttf.constData() + 4);
    for (int i = 0; i < tableCount; ++i) {
        const qsizetype record = 12 + qsizetype(i) * 16;
        if (ttf.mid(record, 4) != "name")
            continue;
        QByteArray field;
        appendU32(field, tableOffset);
        appendU32(field, quint32(table.size()));
        // Bytes 8 to 15 of a record hold offset and length; swapping eight bytes for eight keeps
        // tableOffset right.
        font.replace(record + 8, 8, field);
    }
    return font;
}

} // namespace qmd::test
