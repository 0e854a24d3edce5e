// SPDX-License-Identifier: GPL-3.0-or-later
#include "SizeField.h"

#include "Errors.h"
#include "NumberText.h"
#include "PathText.h"
#include "SizeText.h"

#include <array>
#include <string>

namespace kestrix {

namespace {

// The text without the blanks between its number and its unit, nor after
// it: "25 MB " reads as "25MB".
std::string withoutInnerBlanks(const QString& text)
{
    QString out;
    bool afterDigits = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() || c == QLatin1Char(','))
            afterDigits = true;
        if (c == QLatin1Char(' ') && afterDigits)
            continue;
        out += c;
    }
    return utf8(out);
}

} // namespace

FieldSize readSizeField(const QString& text)
{
    const std::string compact = withoutInnerBlanks(text);
    const SizeReading reading = readSizeText(compact);
    if (reading.outcome == SizeReading::Outcome::TooLarge)
        throw Refusal("'" + utf8(text) + "' is larger than any piece can be.");
    // A blank at the end says a unit is still to come.
    const bool endsInBlank = !text.isEmpty() && text.back() == QLatin1Char(' ') && compact != utf8(text);
    if (reading.outcome == SizeReading::Outcome::Bytes && !endsInBlank)
        return {FieldSize::State::Bytes, reading.bytes};
    if (reading.outcome == SizeReading::Outcome::Bytes)
        return {};
    // Commas anywhere, as ever: "1," is 1.
    try {
        return {FieldSize::State::Bytes, strToInt64(RemoveCommas(utf8(text)))};
    } catch (const ConvertError&) {
    }
    // A text one more keystroke or two can make a size.
    static const std::array<const char*, 5> kEndings = {"0", "B", "iB", "0M", "D"};
    for (const char* ending : kEndings) {
        if (readSizeText(compact + ending).outcome == SizeReading::Outcome::Bytes)
            return {};
    }
    // In the words the field has always used: "'25X' is not a valid
    // integer value".
    throw ConvertError(RemoveCommas(utf8(text)));
}

} // namespace kestrix
